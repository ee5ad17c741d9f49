// Code page 437, the door's own character set, and callers whose terminals
// speak UTF-8: one conversion table for the caller's line and the local
// screen, a strict UTF-8 decoder for what callers type, and a wrapper around
// the caller's line that converts both ways.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "doorlayer/platform.h"

namespace pewq {

class Cp437 {
 public:
  // The table of the C library's iconv (IBM437), built on first use.
  static const Cp437& Get();
  // A table built through iconv from the named character set; Ok() is false
  // when iconv does not know it (the upper half then reads as "?").
  static Cp437 Load(const char* charset);

  bool Ok() const { return ok_; }
  const std::string& Error() const { return error_; }
  // The character of byte as text: controls stay controls (ESC, CR, LF...).
  char32_t ToUnicode(uint8_t byte) const { return unicode_[byte]; }
  // What a PC screen shows for byte: for the control codes their glyphs
  // (1 is a smiling face, 127 a house), which are no part of the character
  // set's mapping.
  char32_t Glyph(uint8_t byte) const;
  // The byte of a printable character (32..126, 128..255), or none.
  std::optional<uint8_t> FromUnicode(char32_t cp) const;

 private:
  bool ok_ = false;
  std::string error_;
  std::array<char32_t, 256> unicode_{};
  std::vector<std::pair<char32_t, uint8_t>> reverse_;  // sorted by code point
};

void AppendUtf8(std::string& out, char32_t cp);

// Code page 437 text as UTF-8. Bytes below 128 stay as they are, so ANSI
// sequences, the form feed and line ends pass untouched; every other byte
// becomes its whole UTF-8 sequence.
std::string Cp437ToUtf8(std::string_view text);

// UTF-8 text in code page 437: characters it lacks, and malformed bytes,
// become missing.
std::string Utf8ToCp437(std::string_view text, char missing = '?');

// Strict UTF-8 (RFC 3629: no overlong forms, no surrogates, nothing above
// U+10FFFF), fed one byte at a time. A malformed sequence gives one U+FFFD
// for each maximal ill-formed part and never holds back a byte that starts
// something new.
class Utf8Decoder {
 public:
  static constexpr char32_t kReplacement = 0xFFFD;
  // Appends to out every character that byte completes (at most two).
  void Feed(uint8_t byte, std::u32string& out);
  // A sequence has begun and waits for its next byte.
  bool Pending() const { return need_ > 0; }

 private:
  char32_t cp_ = 0;
  int need_ = 0;
  uint8_t low_ = 0x80;
  uint8_t high_ = 0xBF;
};

// The caller's character set as pewq.cfg (CHARSET) or /C names it.
enum class Charset { kCp437, kUtf8, kAuto };
std::optional<Charset> CharsetByName(std::string_view upperCaseName);

// The caller's line for a terminal that may speak UTF-8. In UTF-8 mode the
// door's code page 437 goes out as UTF-8 and every UTF-8 character typed
// arrives as one byte: its code page 437 byte, else "." (the line filter's
// replacement), malformed input included. In code page 437 mode bytes pass
// as they are.
class CharsetLink : public CallerLink {
 public:
  CharsetLink(std::unique_ptr<CallerLink> inner, bool utf8);

  bool Utf8() const { return utf8_; }
  // CHARSET AUTO: writes a UTF-8 character at the start of the line and asks
  // for the cursor position (ESC [6n). A terminal that shows it as one
  // character answers with column 2: UTF-8. Another column, or no answer
  // within timeoutMs on clock, is code page 437. Keys typed meanwhile are
  // kept. The line is erased afterwards. Returns whether the caller speaks
  // UTF-8.
  bool ProbeUtf8(Clock& clock, int timeoutMs = 1000);

  void Send(std::string_view bytes) override;
  bool ByteAvailable() override;
  uint8_t Receive() override;
  // Keys already decoded are still the caller's to read.
  bool Carrier() override { return !input_.empty() || inner_->Carrier(); }
  void Drain() override { inner_->Drain(); }
  void Discard() override { inner_->Discard(); }
  void Close() override { inner_->Close(); }
  void ReadAvailable() override { inner_->ReadAvailable(); }
  int WaitHandle() override { return inner_->WaitHandle(); }
  int CarrierPollMs() override { return inner_->CarrierPollMs(); }

 private:
  void Take(uint8_t byte);
  std::unique_ptr<CallerLink> inner_;
  bool utf8_;
  Utf8Decoder decoder_;
  std::u32string decoded_;
  std::deque<uint8_t> input_;
};

}  // namespace pewq
