// The seams between the door and the machine: the caller's line, the clock
// and the random generator. Each has a real version and a test fake.
#pragma once

#include <poll.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace pewq {

struct TimeOfDay {
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimeOfDay Now() = 0;
  // Milliseconds on a clock that only moves forward, for deadlines.
  virtual int64_t SteadyMs() = 0;
  // How long a pause the game asks for lasts (scaled by PEWQ_PAUSE_SCALE in
  // the real clock; recorded by the fake).
  virtual int PauseLength(int milliseconds) = 0;
  // The one place the door blocks: until one of fds is ready or timeout_ms
  // has passed (-1: no limit). The real clock is one poll(2); the fake lets
  // the time pass at once.
  virtual void Wait(std::span<pollfd> fds, int timeout_ms) = 0;
};

// The game's one random generator: uniform integers 0..n-1. It is not seeded
// at start; actions reseed it from the time of day where the game says so.
class RandomSource {
 public:
  virtual ~RandomSource() = default;
  virtual int Draw(int n) = 0;  // 0..n-1; n >= 1
  virtual void Reseed() = 0;    // from the time of day
};

// The caller's side of the line (serial port, socket, stdio, or a script).
// Input is read into the link's own buffer only by ReadAvailable, so the
// door decides when the line costs a system call.
class CallerLink {
 public:
  virtual ~CallerLink() = default;
  // Sends bytes, waiting while the line cannot take them. A link whose
  // caller is gone drops the bytes and reports it through Carrier().
  virtual void Send(std::string_view bytes) = 0;
  // True when a byte already read from the line waits; no system call.
  virtual bool ByteAvailable() = 0;
  // Only called after ByteAvailable() said true.
  virtual uint8_t Receive() = 0;
  // Reads what the line holds now into the buffer, never waiting: the
  // door's wait found WaitHandle() readable, or the door looks for keys.
  virtual void ReadAvailable() = 0;
  virtual bool Carrier() = 0;
  virtual void Drain() = 0;    // wait until all output is sent
  virtual void Discard() = 0;  // drop unsent output
  virtual void Close() = 0;
  // The descriptor the door's wait polls for input and hang-up; -1: none.
  virtual int WaitHandle() { return -1; }
  // How often a wait must look at Carrier() because a hang-up cannot wake
  // it (a modem's DCD line); -1 when it can.
  virtual int CarrierPollMs() { return -1; }
  // Blocks until input or a hang-up is pending or timeout_ms passed, on
  // this line alone (tools and tests; the door waits on all its sources at
  // once). Returns true when input (or hang-up) is pending.
  bool WaitReadable(int timeout_ms);
};

}  // namespace pewq
