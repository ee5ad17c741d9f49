/*
 * Plays the caller, the clock and the random draws for a door under test, so a scripted visit
 * needs no real waiting. Typed keys queue until the door receives them, and each send is collected
 * and may open gates that type more or run an action. A finite wait moves the fake time on at
 * once, and an endless one hangs the harness's caller up.
 */
#include "tests/support/harness.h"

#include <stdexcept>
#include <utility>

#include "state/state_files.h"
#include "tests/support/game_files.h"

namespace pewq::testing {

// ---------------------------------------------------------------- ScriptedLink

void ScriptedLink::Type(std::string_view keys) {
  for (char c : keys) input_.push_back(static_cast<uint8_t>(c));
}

void ScriptedLink::TypeAfter(std::string_view prompt, std::string_view keys) {
  // With no gate waiting, the search starts at the end of what was sent, so an older copy of the
  // prompt cannot open this gate. Otherwise gate_from_ belongs to the first waiting gate and must
  // stay.
  if (gates_.empty()) gate_from_ = sent_.size();
  gates_.push_back({std::string(prompt), std::string(keys), {}});
  OpenGates();
}

void ScriptedLink::RunAfter(std::string_view prompt, std::function<void()> action) {
  if (gates_.empty()) gate_from_ = sent_.size();
  gates_.push_back({std::string(prompt), {}, std::move(action)});
  OpenGates();
}

void ScriptedLink::OpenGates() {
  while (!gates_.empty()) {
    std::size_t at = sent_.find(gates_.front().prompt, gate_from_);
    if (at == std::string::npos) return;
    gate_from_ = at + gates_.front().prompt.size();
    // The gate leaves the queue before it acts: its action may add gates or make the door send,
    // and both come back into OpenGates().
    Gate gate = std::move(gates_.front());
    gates_.pop_front();
    Type(gate.keys);
    if (gate.action) gate.action();
  }
}

// Carrier() takes -1, the start value, as no limit and 0 as dropped. After a count of 2, two
// Receive() calls reach 0 and ByteAvailable() withholds the keys still queued.
void ScriptedLink::DropCarrierAfter(std::size_t keys) { drop_after_ = static_cast<long>(keys); }

std::string ScriptedLink::TakeSent() {
  if (flush_hook_) flush_hook_();
  gate_from_ = 0;
  return std::exchange(sent_, {});
}

void ScriptedLink::Send(std::string_view bytes) {
  ++send_calls_;
  sent_.append(bytes);
  OpenGates();
}

bool ScriptedLink::ByteAvailable() { return Carrier() && !input_.empty(); }

uint8_t ScriptedLink::Receive() {
  if (input_.empty()) {
    ADD_FAILURE() << "Receive() without a byte available";
    return 0;
  }
  uint8_t byte = input_.front();
  input_.pop_front();
  if (drop_after_ > 0) --drop_after_;
  return byte;
}

bool ScriptedLink::Carrier() { return drop_after_ != 0 && !hung_up_ && !closed_; }

// ------------------------------------------------------------------- FakeClock

void FakeClock::AdvanceMs(int64_t milliseconds) {
  constexpr int64_t kDayMs = 24LL * 3600 * 1000;
  steady += milliseconds;
  // The part under 10 ms is carried from call to call: two steps of 5 ms from 12:00:00.00 make
  // 43,200,010 ms, so hundredths becomes 1 instead of staying 0.
  int64_t total = ((now.hour * 60LL + now.minute) * 60 + now.second) * 1000 + now.hundredths * 10 +
                  below_hundredths_ + milliseconds;
  total %= kDayMs;
  if (total < 0) total += kDayMs;
  below_hundredths_ = total % 10;
  now.hundredths = static_cast<int>(total / 10 % 100);
  now.second = static_cast<int>(total / 1000 % 60);
  now.minute = static_cast<int>(total / 60'000 % 60);
  now.hour = static_cast<int>(total / 3'600'000);
}

void FakeClock::Wait(std::span<pollfd> /*fds*/, int timeout_ms) {
  waits.push_back(timeout_ms);
  if (onWait && onWait(timeout_ms)) return;
  // A timeout of -1 and one of kForEverMs or more both count as endless: kIdleWaitMs, 6,900,000,
  // is over the limit of 3,600,000.
  if (timeout_ms >= 0 && timeout_ms < kForEverMs) {
    AdvanceMs(timeout_ms);
    return;
  }
  if (!onEndlessWait) {
    ADD_FAILURE() << "the door waits for ever";
    throw std::runtime_error("endless wait");
  }
  onEndlessWait();
}

// -------------------------------------------------------------- ScriptedRandom

ScriptedRandom& ScriptedRandom::Expect(int n, int value) {
  script_.emplace_back(n, value);
  return *this;
}

int ScriptedRandom::Draw(int n) {
  if (script_.empty()) {
    ADD_FAILURE() << "unexpected random draw of 0.." << n - 1 << " past the script";
    return 0;
  }
  auto [expected_n, value] = script_.front();
  script_.pop_front();
  if (expected_n != n) {
    ADD_FAILURE() << "random draw of 0.." << n - 1 << " where the script expects 0.."
                  << expected_n - 1;
    return 0;
  }
  // Unlike a draw with the wrong n, which returns 0, an outside value is reported and still
  // returned.
  if (value < 0 || value >= n)
    ADD_FAILURE() << "scripted value " << value << " outside 0.." << n - 1;
  return value;
}

// ---------------------------------------------------------------- DoorHarness

DoorHarness::DoorHarness()
    : link(new ScriptedLink), door(clock, local, std::unique_ptr<CallerLink>(link)) {
  DoorCaller& caller = door.Caller();
  caller.localMode = false;
  caller.ansiColor = true;
  caller.graphicsLevel = 3;
  caller.userFirstName = "TEST";
  caller.userLastName = "PLAYER";
  door.Config().statusOn = false;
  door.Config().inactivityMinutes = 0;
  link->SetFlushHook([this] { door.Output().Flush(); });
  clock.onEndlessWait = [this] { link->HangUp(); };
}

// ---------------------------------------------------------------- GameHarness

GameHarness::GameHarness(Edition edition) : dir(folder_.path()), game(door, random, edition, dir) {
  GameState fresh;
  for (PlayerRecord& p : fresh.roster.players) p = FreshPlayerRecord(FreshSource::kSetup);
  fresh.absence.purgeAfterDays = 30;
  StateStatus saved = SaveGame(dir, fresh);
  EXPECT_TRUE(saved.ok) << saved.Describe();
  StateStatus loaded = game.store.Read(game.state);
  EXPECT_TRUE(loaded.ok) << loaded.Describe();
  // base is copied before the enrolment below, so player 1 differs from the files until
  // SaveToFolder() writes the state.
  game.base = game.state;
  std::string name = "TEST PLAYER";
  name.resize(30, ' ');
  P(1).realName = name;
  P(1).handle = "Tester";
}

void GameHarness::SaveToFolder() {
  const StateStatus saved = SaveGame(dir, game.state);
  EXPECT_TRUE(saved.ok) << saved.Describe();
  game.base = game.state;
}

}  // namespace pewq::testing
