// The caller's keys from the bytes of the line: ANSI cursor keys become the
// door's 5, 24, 4, 19, and the other keys that send an escape sequence
// (Home, Delete, function keys) are dropped; an ESC that nothing follows
// within the escape window is an ESC; the LF of a CR LF is dropped. Fed bytes and told when the
// window has passed, it never reads the line or the clock itself, so the door's key read and the
// sysop's chat share it and tests need no time.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

namespace pewq {

// How long the door waits after an ESC (and after ESC O, and after ESC [
// and a parameter) for the rest of a key's sequence.
inline constexpr int kEscapeWindowMs = 20;

struct CallerKey {
  enum class Kind : uint8_t {
    kKey,     // a byte as typed
    kCursor,  // an arrow: 5 up, 24 down, 4 right, 19 left
    kHeld,    // the byte after a lone ESC, passed on as it is, undecoded
    kScan,    // an extended key of the local keyboard, by its scan code
  };
  Kind kind = Kind::kKey;
  uint8_t code = 0;

  friend bool operator==(const CallerKey&, const CallerKey&) = default;
};

class CallerKeyDecoder {
 public:
  void Feed(uint8_t byte);
  // The escape window passed without a byte: a sequence begun ends as it
  // is (ESC alone is an ESC, ESC O is ESC and O; ESC [ with parameters is
  // dropped).
  void Timeout();
  // The next decoded key, oldest first.
  std::optional<CallerKey> Next();
  // True while a begun sequence waits for a byte within the escape window.
  [[nodiscard]] bool WantsWindow() const {
    return state_ == State::kEsc || state_ == State::kCsiParams || state_ == State::kSs3;
  }
  // True when a key is decoded or a sequence has begun.
  [[nodiscard]] bool Pending() const { return !keys_.empty() || state_ != State::kIdle; }
  void Reset();

 private:
  enum class State : uint8_t { kIdle, kEsc, kCsi, kCsiParams, kSs3 };
  void Final(uint8_t byte);

  State state_ = State::kIdle;
  bool after_cr_ = false;  // the last byte fed was a CR
  std::deque<CallerKey> keys_;
};

}  // namespace pewq
