// Doubles for the benchmarks: a caller who answers every screen, a clock
// whose waits pass at once, and a local screen, each counting the system
// calls the real line, poll and terminal would make in its place.
#pragma once

#include <poll.h>

#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>

#include "door/local_screen.h"
#include "door/platform.h"
#include "door/terminal_screen.h"

namespace pewq::bench {

struct SyscallCount {
  long writes = 0;  // a send to the caller, a flush of the terminal with output
  long reads = 0;   // the line read after a wait found it readable
  long polls = 0;   // every wait, and every look for keys without one
  long Total() const { return writes + reads + polls; }
};

// A caller on a counted line who presses the next key only when the door
// waits, as a caller answers what is on the screen. With no keys queued it
// presses the space bar for ever; with a script, it hangs up at the end.
class AnsweringLink : public CallerLink {
 public:
  static constexpr int kHandle = 1'000'000;  // never polled: the clock answers

  explicit AnsweringLink(SyscallCount& count, bool endless = true)
      : count_(count), endless_(endless) {}
  void Type(std::string_view keys) { script_.insert(script_.end(), keys.begin(), keys.end()); }

  void Send(std::string_view bytes) override {
    ++count_.writes;
    bytes_sent += static_cast<long>(bytes.size());
  }
  bool ByteAvailable() override { return !buffer_.empty(); }
  uint8_t Receive() override {
    const uint8_t byte = static_cast<uint8_t>(buffer_.front());
    buffer_.pop_front();
    return byte;
  }
  void ReadAvailable() override {
    ++count_.reads;
    buffer_.insert(buffer_.end(), arrived_.begin(), arrived_.end());
    arrived_.clear();
  }
  bool Carrier() override { return !gone_; }
  void Drain() override {}
  void Discard() override {}
  void Close() override {}
  int WaitHandle() override { return gone_ ? -1 : kHandle; }

  // The door waits on the line: the next key arrives, or the caller, out
  // of keys, hangs up. True when a key arrived.
  bool Answer() {
    if (!script_.empty()) {
      arrived_.push_back(script_.front());
      script_.pop_front();
      return true;
    }
    if (endless_) {
      arrived_.push_back(' ');
      return true;
    }
    gone_ = true;
    return false;
  }

  long bytes_sent = 0;

 private:
  SyscallCount& count_;
  bool endless_;
  bool gone_ = false;
  std::deque<char> script_;
  std::string arrived_;  // on the line, not yet read
  std::deque<char> buffer_;
};

// Noon, with waits that pass at once: a wait on the line brings the
// caller's answer, a look without waiting finds nothing. Pauses take no
// time, as with PEWQ_PAUSE_SCALE=0.
class AnsweringClock : public Clock {
 public:
  AnsweringClock(SyscallCount& count, AnsweringLink& link) : count_(count), link_(link) {}
  TimeOfDay Now() override { return {12, 0, static_cast<int>(steady_ / 1000 % 60), 0}; }
  int64_t SteadyMs() override { return steady_; }
  int PauseLength(int) override { return 0; }
  void Wait(std::span<pollfd> fds, int timeout_ms) override {
    ++count_.polls;
    if (timeout_ms == 0) return;
    for (pollfd& fd : fds) {
      if (fd.fd == AnsweringLink::kHandle && link_.Answer()) {
        fd.revents = POLLIN;
        return;
      }
    }
    if (timeout_ms > 0) steady_ += timeout_ms;
  }

 private:
  SyscallCount& count_;
  AnsweringLink& link_;
  int64_t steady_ = 0;
};

// The sysop's terminal without the terminal: the text is rendered as for a
// UTF-8 terminal (or dropped when headless), and a flush with output is one
// write.
template <bool kRender>
class CountingScreen : public HeadlessScreen {
 public:
  explicit CountingScreen(SyscallCount& count) : count_(count) {}
  void Write(std::string_view text, bool ansi) override {
    if (kRender) filter_.Feed(text, ansi, out_);
  }
  void StatusText(int, std::string_view text, int, int) override {
    if (kRender) out_.append(text);
  }
  void Flush() override {
    if (out_.empty()) return;
    ++count_.writes;
    out_.clear();
  }
  bool KeyPending() override { return false; }
  LocalKey ReadKey() override { return LocalKey{}; }  // a keyboard nobody types on

 private:
  SyscallCount& count_;
  LocalTextFilter filter_;
  std::string out_;
};

}  // namespace pewq::bench
