#include "door/caller_keys.h"

namespace pewq {

namespace {
constexpr uint8_t kEsc = 27;
}  // namespace

void CallerKeyDecoder::Feed(uint8_t byte) {
  // Enter as CR LF (a raw TCP client, some terminals) is one key; the LF
  // alone, as ssh -T and Unix clients send Enter, stays a key of its own.
  const bool after_cr = after_cr_;
  after_cr_ = false;
  switch (state_) {
    case State::kIdle:
      if (byte == kEsc) {
        state_ = State::kEsc;
      } else if (byte != '\n' || !after_cr) {
        after_cr_ = byte == '\r';
        keys_.push_back({CallerKey::Kind::kKey, byte});
      }
      return;
    case State::kEsc:
      if (byte == '[') {
        state_ = State::kCsi;
      } else if (byte == 'O') {
        state_ = State::kSs3;
      } else {
        // The door kit held this byte back and handed it over on the next
        // key read without looking at it again.
        keys_.push_back({CallerKey::Kind::kKey, kEsc});
        keys_.push_back({CallerKey::Kind::kHeld, byte});
        state_ = State::kIdle;
      }
      return;
    case State::kCsi:
    case State::kCsiParams:
      // Parameters and intermediates (ESC [ 1 ; 5 A, ESC [ 1 5 ~) until
      // the final byte.
      if (byte >= 0x20 && byte <= 0x3F) {
        state_ = State::kCsiParams;
      } else {
        Final(byte);
      }
      return;
    case State::kSs3:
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
    case State::kCsiParams:
      // Nothing comes of a sequence that stops short.
      state_ = State::kIdle;
      return;
    case State::kSs3:
      // ESC O and nothing more is Alt-O, as any other ESC x.
      keys_.push_back({CallerKey::Kind::kKey, kEsc});
      keys_.push_back({CallerKey::Kind::kHeld, 'O'});
      state_ = State::kIdle;
      return;
    case State::kIdle:
    case State::kCsi:  // ESC [ waits for its final byte as long as it takes
      return;
  }
}

// A / B / C / D are the arrows (ESC [ or, in the terminal's application
// mode, ESC O); any other final byte ends a key that means nothing to the
// door (Home, Delete, a function key), and it is dropped whole.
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
  after_cr_ = false;
  keys_.clear();
}

}  // namespace pewq
