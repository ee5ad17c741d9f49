#include "door/caller_keys.h"

namespace pewq {

namespace {
constexpr uint8_t kEsc = 27;
}  // namespace

void CallerKeyDecoder::Feed(uint8_t byte) {
  switch (state_) {
    case State::kIdle:
      if (byte == kEsc) {
        state_ = State::kEsc;
      } else {
        keys_.push_back({CallerKey::Kind::kKey, byte});
      }
      return;
    case State::kEsc:
      if (byte == '[') {
        state_ = State::kCsi;
      } else {
        // The door kit held this byte back and handed it over on the next
        // key read without looking at it again.
        keys_.push_back({CallerKey::Kind::kKey, kEsc});
        keys_.push_back({CallerKey::Kind::kHeld, byte});
        state_ = State::kIdle;
      }
      return;
    case State::kCsi:
      if (byte >= '1' && byte <= '9') {
        digit_ = byte;
        state_ = State::kCsiDigit;
      } else {
        Final(byte);
      }
      return;
    case State::kCsiDigit:
      Final(byte);
      return;
  }
}

void CallerKeyDecoder::Timeout() {
  switch (state_) {
    case State::kEsc:
      keys_.push_back({CallerKey::Kind::kKey, kEsc});
      state_ = State::kIdle;
      return;
    case State::kCsiDigit:
      Final(digit_);
      return;
    case State::kIdle:
    case State::kCsi:  // ESC [ waits for its final byte as long as it takes
      return;
  }
}

// A / B / C / D are the arrows; any other final byte ends a sequence that
// means nothing to the door, and it is dropped whole.
void CallerKeyDecoder::Final(uint8_t byte) {
  state_ = State::kIdle;
  uint8_t code = 0;
  switch (byte) {
    case 'A':
      code = 5;
      break;
    case 'B':
      code = 24;
      break;
    case 'C':
      code = 4;
      break;
    case 'D':
      code = 19;
      break;
    default:
      return;
  }
  keys_.push_back({CallerKey::Kind::kCursor, code});
}

std::optional<CallerKey> CallerKeyDecoder::Next() {
  if (keys_.empty()) return std::nullopt;
  CallerKey key = keys_.front();
  keys_.pop_front();
  return key;
}

void CallerKeyDecoder::Reset() {
  state_ = State::kIdle;
  keys_.clear();
}

}  // namespace pewq
