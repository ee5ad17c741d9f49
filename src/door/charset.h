// Callers whose terminals speak UTF-8: the character set a caller asked for,
// and a wrapper around the caller's line that converts both ways through the
// one code page 437 table (core/cp437.h).
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/cp437.h"
#include "door/platform.h"

namespace pewq {

// The caller's character set, as pewq.cfg (CHARSET) or /C names it.
enum class Charset { kCp437, kUtf8, kAuto };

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
