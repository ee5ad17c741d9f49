// libFuzzer target for the console's line input: the bytes are what the
// caller types; lines and numbers are read until the carrier drops when the
// bytes run out.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "door/door.h"
#include "door/local_screen.h"
#include "door/platform.h"

namespace {

// Noon for ever; a wait lets its time pass at once.
class FixedClock : public pewq::Clock {
 public:
  pewq::TimeOfDay Now() override { return {12, 0, 0, 0}; }
  int64_t SteadyMs() override { return steady_; }
  int PauseLength(int) override { return 0; }
  void Wait(std::span<pollfd>, int timeout_ms) override {
    if (timeout_ms < 0) std::abort();  // the carrier is gone before the keys run out
    steady_ += timeout_ms;
  }

 private:
  int64_t steady_ = 0;
};

// Keys from the fuzz input; output is dropped. The carrier drops once the
// keys are used up.
class BytesLink : public pewq::CallerLink {
 public:
  explicit BytesLink(std::string_view keys) : keys_(keys) {}
  void Send(std::string_view) override {}
  bool ByteAvailable() override { return at_ < keys_.size(); }
  uint8_t Receive() override { return at_ < keys_.size() ? static_cast<uint8_t>(keys_[at_++]) : 0; }
  bool Carrier() override { return at_ < keys_.size(); }
  void Drain() override {}
  void Discard() override {}
  void Close() override {}
  void ReadAvailable() override {}

 private:
  std::string_view keys_;
  std::size_t at_ = 0;
};

// What a typed line may hold: the printable bytes, tab and NUL; every
// control byte is shown as '.', and ';' starts the next stacked line.
bool ValidLine(const std::string& line) {
  if (line.size() > 255) return false;
  for (char ch : line) {
    const auto c = static_cast<uint8_t>(ch);
    if (c == ';' || (c != 0 && c != 9 && (c < 32 || c > 126))) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace pewq;
  FixedClock clock;
  HeadlessScreen local;
  Door door(
      clock, local,
      std::make_unique<BytesLink>(std::string_view(reinterpret_cast<const char*>(data), size)));
  door.Caller().localMode = false;
  door.Config().statusOn = false;
  try {
    for (int turn = 0;; ++turn) {
      if (turn % 2 == 0) {
        if (!ValidLine(door.Input().DoorReadLine())) std::abort();
      } else {
        (void)door.Input().DoorReadInt();
      }
    }
  } catch (const DoorEnded& ended) {
    if (ended.reason != DoorEndReason::kCarrierLost) std::abort();
  }
  return 0;
}
