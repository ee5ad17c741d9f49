// Keys and lines from the caller and the local keyboard. A wait for a key
// also keeps the supervision going (carrier, status line, time limit,
// inactivity, the sysop's hot keys): it blocks in one poll on the line,
// the keyboard and the hang-up signal, until the next of those is due.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "door/caller_keys.h"

namespace pewq {

class Door;
struct LocalKey;

// The rest of a key's escape sequence that came too slowly to be decoded
// with its Esc (a line that delivers a byte at a time): after a lone Esc,
// "[" with its parameters and final byte, or "O" and one byte.
class LateSequence {
 public:
  void AfterEsc() { state_ = State::kAfterEsc; }
  // True when byte belongs to such a sequence and is to be dropped.
  bool Swallows(uint8_t byte);

 private:
  enum class State : uint8_t { kNone, kAfterEsc, kCsi, kSs3 };
  State state_ = State::kNone;
};

class KeyInput {
 public:
  explicit KeyInput(Door& door);
  KeyInput(const KeyInput&) = delete;
  KeyInput& operator=(const KeyInput&) = delete;

  // One key; the caller's cursor keys arrive as 5, 24, 4, 19; 1 and 14
  // never; other keys that send an escape sequence not at all. Waiting, it
  // tests the carrier, draws the status line (when on), keeps the time
  // limit and INACTIVITY, each with its warnings. It blocks in one poll on
  // the line, the keyboard and the hang-up signal, until the next of those
  // things is due.
  uint8_t DoorReadKey();
  // A line, edited with Backspace or DEL and ended by Enter (CR, or LF
  // alone); keys that are no text are dropped, control bytes stored as ".".
  std::string DoorReadLine();
  int16_t DoorReadInt();
  // Looks at the line and the keyboard at most once between two flushes of
  // output, so a screen file's key checks cost no system call per byte.
  bool DoorKeyAvailable();

  // For the sysop's chat, which reads both sides itself (no hot keys, no
  // time checks): the caller's next decoded key if one has arrived; never
  // waits.
  std::optional<CallerKey> NextCallerKey();
  // Blocks until either side may have a key, or until the escape window of
  // a begun sequence has passed; ends the run when the caller is gone.
  void WaitForInput();
  // One line typed on the local keyboard (logons); the keyboard's end ends
  // the run like a lost carrier.
  std::string LocalReadLine();

 private:
  friend class Supervisor;

  // What a wait is for: it returns early only when that has arrived.
  enum class WaitFor { kAnyKey, kLocalKey, kTime };
  CallerKey DoorWaitKey();
  // DoorWaitKey without Ctrl-A and Ctrl-N, which no game is handed.
  CallerKey ReadCallerKey();
  // The sysop's screens wait for the sysop alone, but a caller who hangs up
  // meanwhile still ends the run.
  LocalKey WaitLocalKey();
  // Flushes, then blocks once in the clock's Wait on the line, the keyboard
  // and the hang-up signal until deadline (steady ms; -1: none), and reads
  // what arrived into their buffers.
  void WaitOnce(int64_t deadline, WaitFor what);
  // One look at the line and the keyboard without waiting, at most once
  // between two flushes.
  void PollInput();
  // One clock Wait on the line, the keyboard and (wakeOnHangup) the hang-up
  // signal; what became readable is read into its buffer.
  void PollSources(int timeout, bool wakeOnHangup);
  bool InputWaiting();

  Door& door_;
  CallerKeyDecoder keys_;
  int64_t lastFed_ = 0;  // when the decoder last got a byte
  // The output flush after which the input was last looked at: a new flush
  // lets new keys in.
  uint64_t polledAt_ = UINT64_MAX;
};

}  // namespace pewq
