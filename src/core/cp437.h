// Code page 437, the character set of every text in the state files and on
// the callers' screens, and its UTF-8 form: one table, from the C library's
// iconv, for the caller's line, the sysop's terminal and the sysop's tools;
// and a strict UTF-8 decoder for what callers and sysops type.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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
  // How many malformed parts gave a replacement so far (a U+FFFD that was
  // typed as such is no malformed part).
  int Malformed() const { return malformed_; }

 private:
  int malformed_ = 0;
  char32_t cp_ = 0;
  int need_ = 0;
  uint8_t low_ = 0x80;
  uint8_t high_ = 0xBF;
};

// One byte as the PC's screen shows it, in UTF-8: the control codes as their
// glyphs (1 a smiling face), so a stored text never sends a control byte to
// a terminal.
void AppendCp437(std::string& out, uint8_t byte);
// A stored text as the PC's screen shows it, in UTF-8 (see AppendCp437).
std::string Cp437GlyphsToUtf8(std::string_view text);

}  // namespace pewq
