// Test doubles for the door and the game: a scripted caller, a fake clock,
// scripted random draws, and harnesses that put them together with a
// captured local screen. The rest of the test-support library comes with it:
// text.h (finding and counting text), screen.h (the 80x25 renderer).
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "door/door.h"
#include "door/local_screen.h"
#include "door/platform.h"
#include "game/game.h"
#include "tests/support/files.h"
#include "tests/support/screen.h"
#include "tests/support/text.h"

namespace pewq::testing {

// Keys in, exact bytes out. The carrier stays up until HangUp() or
// DropCarrierAfter(); in a DoorHarness the caller also hangs up when the
// door would wait for ever, so a test that types too little ends in
// DoorEnded{kCarrierLost} instead of hanging.
class ScriptedLink : public CallerLink {
 public:
  void Type(std::string_view keys);
  // Keys the caller types only once the door has sent prompt (after what
  // was sent so far and after earlier gates): for prompts the door reads
  // ahead of, such as a screen file's "Continue" question.
  void TypeAfter(std::string_view prompt, std::string_view keys);
  // Runs action once the door has sent prompt, in the order of the gates
  // above: another program changing the game folder while the caller plays.
  void RunAfter(std::string_view prompt, std::function<void()> action);
  // Carrier drops once this many more keys have been read.
  void DropCarrierAfter(std::size_t keys);
  void HangUp() { hung_up_ = true; }
  // What the caller received so far. Output the door still buffers is sent
  // first (through the flush hook the harness installs).
  const std::string& Sent() const {
    if (flush_hook_) flush_hook_();
    return sent_;
  }
  std::string TakeSent();
  // Called before Sent()/TakeSent() read: the door's Flush.
  void SetFlushHook(std::function<void()> hook) { flush_hook_ = std::move(hook); }
  // What has really been sent, without flushing the door first.
  const std::string& Delivered() const { return sent_; }
  bool Closed() const { return closed_; }
  int SendCalls() const { return send_calls_; }
  bool Discarded() const { return discarded_; }

  void Send(std::string_view bytes) override;
  bool ByteAvailable() override;
  uint8_t Receive() override;
  bool Carrier() override;
  void Drain() override {}
  void Discard() override { discarded_ = true; }
  void Close() override { closed_ = true; }
  void ReadAvailable() override {}

 private:
  std::deque<uint8_t> input_;
  std::string sent_;
  int send_calls_ = 0;
  long drop_after_ = -1;
  bool discarded_ = false;
  bool closed_ = false;
  bool hung_up_ = false;
  std::function<void()> flush_hook_;
  struct Gate {
    std::string prompt;
    std::string keys;
    std::function<void()> action;
  };
  std::deque<Gate> gates_;
  std::size_t gate_from_ = 0;  // where in sent_ the first gate's prompt is looked for
  void OpenGates();
};

// Time that passes only when the door waits, at once: a wait lasts its
// whole timeout (nothing arrives from a script while the door waits).
// Now() returns the set time of day, and Advance moves it and the steady
// clock together.
class FakeClock : public Clock {
 public:
  // A wait this long or longer is, for a script of a few minutes, a wait
  // with no end: an idle door of a two-hour visit waits for the time
  // limit's first warning.
  static constexpr int kForEverMs = 60 * 60'000;
  TimeOfDay now{12, 0, 0, 0};
  int64_t steady = 0;
  std::vector<int> pauses;  // every pause asked for, in ms
  std::vector<int> waits;   // every wait's timeout in ms (-1: none): the wake-ups
  // Runs when the door would wait with no limit (or kForEverMs and more);
  // without it such a wait fails the test.
  std::function<void()> onEndlessWait;
  // Runs at every wait with its timeout: what the caller does meanwhile
  // (hang up, type). True when that wakes the wait at once, before any of
  // its time has passed.
  std::function<bool(int timeout_ms)> onWait;
  void Advance(int seconds) { AdvanceMs(seconds * 1000LL); }
  void AdvanceMs(int64_t milliseconds);
  TimeOfDay Now() override { return now; }
  int64_t SteadyMs() override { return steady; }
  int PauseLength(int milliseconds) override {
    pauses.push_back(milliseconds);
    return milliseconds;
  }
  void Wait(std::span<pollfd> fds, int timeout_ms) override;

 private:
  int64_t below_hundredths_ = 0;
};

// Each draw must match the next scripted (n, value): a draw with another n,
// or past the end of the script, fails the test and returns 0.
class ScriptedRandom : public RandomSource {
 public:
  ScriptedRandom& Expect(int n, int value);
  int Draw(int n) override;
  void Reseed() override { ++reseeds; }
  bool Exhausted() const { return script_.empty(); }
  int reseeds = 0;

 private:
  std::deque<std::pair<int, int>> script_;
};

// The colour sequences the door sends for the colours screens use most
// (after a steady colour), written out as the caller's terminal reads them.
inline const std::string kGrey = "\x1b[0;37m";        // 7
inline const std::string kBlue = "\x1b[1;34m";        // 9
inline const std::string kGreen = "\x1b[1;32m";       // 10
inline const std::string kRed = "\x1b[1;31m";         // 12
inline const std::string kMagenta = "\x1b[1;35m";     // 13
inline const std::string kYellow = "\x1b[1;33m";      // 14
inline const std::string kBlinkRed = "\x1b[5;1;31m";  // 28: 16 and up blink
// A clear screen as an ANSI caller gets it: the form feed, then the ANSI
// clear for the terminals that ignore it.
inline const std::string kCls = "\f\x1b[2J\x1b[H";

// How long an idle door of the harness waits with nothing else due: until
// the time limit's warning 5 minutes before the caller's 120 are over.
inline constexpr int kIdleWaitMs = (120 - 5) * 60'000;

// A door in remote mode, ANSI on, paging on, status line and inactivity
// limit off, talking to a ScriptedLink, with a captured local screen and a
// fake clock. A wait with no end (FakeClock::kForEverMs) hangs the
// scripted caller up.
struct DoorHarness {
  DoorHarness();
  FakeClock clock;
  CapturedScreen local;
  ScriptedLink* link;  // owned by door
  Door door;
};

// A game in a fresh temporary folder (files as the setup program writes
// them, purge limit 30), read through the game's real store, with scripted
// draws. Player 1 is enrolled as
// "TEST PLAYER" with handle "Tester" unless the test changes the roster.
struct GameHarness : DoorHarness {
  explicit GameHarness(Edition edition = Edition::kGeneral);
  ScriptedRandom random;

 private:
  TempDir folder_;

 public:
  std::filesystem::path dir;
  Game game;
  PlayerRecord& P(int playerNo = 1) { return game.Player(playerNo); }
  // Writes the images to the game folder (through its store) and makes them
  // the visit's base: the files hold what the test set up.
  void SaveToFolder();
  // Runs body, expecting it to return normally; a DoorEnded fails the test.
  template <typename F>
  void Run(F&& body);
  // Runs body and returns how the door ended; kClosed if it returned.
  template <typename F>
  DoorEndReason RunUntilEnd(F&& body);
};

template <typename F>
void GameHarness::Run(F&& body) {
  try {
    body();
  } catch (const DoorEnded& ended) {
    ADD_FAILURE() << "door ended early, reason " << static_cast<int>(ended.reason);
  }
}

template <typename F>
DoorEndReason GameHarness::RunUntilEnd(F&& body) {
  try {
    body();
  } catch (const DoorEnded& ended) {
    return ended.reason;
  }
  return DoorEndReason::kClosed;
}

// A line as the door ends it.
inline std::string Ln(std::string_view text = {}) { return std::string(text) + "\r\n"; }

// A player in the roster at slot with the given handle (real name "PLAYER
// <slot>", so two never clash).
inline void AddPlayer(GameHarness& h, int slot, std::string_view handle) {
  PlayerRecord& p = h.P(slot);
  p.realName.Assign("PLAYER " + std::to_string(slot));
  p.handle.Assign(handle);
}

// Types keys, runs body and returns what the caller was sent during it;
// every scripted draw must have been made.
template <typename F>
std::string Play(GameHarness& h, std::string_view keys, F&& body) {
  h.link->TakeSent();
  h.link->Type(keys);
  h.Run(body);
  EXPECT_TRUE(h.random.Exhausted()) << "not every scripted draw was made";
  return h.link->TakeSent();
}

// How many messages on the board are addressed to playerNo.
inline int MessagesFor(const GameState& state, int playerNo) {
  int count = 0;
  for (const MessageRecord& m : state.board.slots) count += m.recipient == playerNo ? 1 : 0;
  return count;
}

}  // namespace pewq::testing
