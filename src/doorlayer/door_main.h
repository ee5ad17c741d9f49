// What the door program's main() needs: the real clock, the local screen
// (the terminal, or headless without one), a Door, DoorOpen with pewq.cfg,
// the game, and the exit code of however the run ended.
#pragma once

#include <functional>

#include "doorlayer/door.h"

namespace pewq {

// Runs one visit: DoorOpen("pewq.cfg", argv[1..]), then game(door). Every
// end (the game's DoorClose, carrier loss, time-out, a fatal error, the "?"
// help) arrives as DoorEnded and becomes the returned exit code; if game
// returns without closing, the door is closed for it (exit code 0). The
// local terminal is given back as it was on every way out, signals
// included.
int RunDoorProgram(int argc, char** argv, const std::function<void(Door&)>& game);

// The time of day from the system; Pause scaled by PEWQ_PAUSE_SCALE, Sleep
// real.
class RealClock : public Clock {
 public:
  TimeOfDay Now() override;
  void Pause(int milliseconds) override;
  void Sleep(int milliseconds) override;
};

}  // namespace pewq
