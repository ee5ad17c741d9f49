// The seams between the door and the machine: the caller's line, the clock
// and the random generator. Each has a real version and a test fake.
#pragma once

#include <cstddef>
#include <cstdint>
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
  // A pause the game or the door layer asks for (scaled by PEWQ_PAUSE_SCALE
  // in the real clock; recorded by the fake).
  virtual void Pause(int milliseconds) = 0;
  // A short wait that belongs to input decoding (the 20 ms after a key);
  // never scaled.
  virtual void Sleep(int milliseconds) = 0;
};

// The game's one random generator: uniform integers 0..n-1. It is not seeded
// at start; actions reseed it from the time of day where the game says so.
class RandomSource {
 public:
  virtual ~RandomSource() = default;
  virtual int Draw(int n) = 0;  // 0..n-1; n >= 1
  virtual void Reseed() = 0;     // from the time of day
};

// The caller's side of the line (serial port, socket, stdio, or a script).
class CallerLink {
 public:
  virtual ~CallerLink() = default;
  // Sends bytes, waiting while the line cannot take them. A link whose
  // caller is gone drops the bytes and reports it through Carrier().
  virtual void Send(std::string_view bytes) = 0;
  virtual bool ByteAvailable() = 0;
  // Only called after ByteAvailable() said true.
  virtual uint8_t Receive() = 0;
  virtual bool Carrier() = 0;
  virtual void Drain() = 0;    // wait until all output is sent
  virtual void Discard() = 0;  // drop unsent output
  virtual void Close() = 0;
  // Blocks until a byte may be available or timeout_ms passed, so the key
  // wait does not spin. Returns true when input (or hang-up) is pending.
  virtual bool WaitReadable(int timeout_ms) = 0;
};

}  // namespace pewq
