// What the door program's main() needs: the real clock, the local screen
// (the terminal, or headless without one), a Door, DoorOpen with pewq.cfg,
// the game, and the exit code of however the run ended.
#pragma once

#include <ctime>
#include <functional>
#include <string_view>

#include "core/pause.h"
#include "door/door.h"

namespace pewq {

// Runs one visit: DoorOpen("pewq.cfg", argv[1..]), then game(door). Every
// end (the game's DoorClose, carrier loss, time-out, a fatal error, the "?"
// help) arrives as DoorEnded and becomes the returned exit code; if game
// returns without closing, the door is closed for it (exit code 0). The
// local terminal is given back as it was on every way out, signals
// included.
int RunDoorProgram(int argc, char** argv, const std::function<void(Door&)>& game);

// How a local logon of type is asked for ("/L or BBSTYPE LOCAL"), else
// empty.
[[nodiscard]] std::string_view LocalLogonSwitch(BbsType type);

// The time of day from the system, pauses scaled by PEWQ_PAUSE_SCALE, waits
// in poll(2).
class RealClock : public Clock {
 public:
  TimeOfDay Now() override;
  int64_t SteadyMs() override;
  int PauseLength(int milliseconds) override;
  void Wait(std::span<pollfd> fds, int timeout_ms) override;

 private:
  double scale_ = PauseScale();
  std::time_t converted_ = -1;  // the second local_ holds
  TimeOfDay local_;
};

}  // namespace pewq
