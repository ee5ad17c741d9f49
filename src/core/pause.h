// Pauses of the programs, scaled by PEWQ_PAUSE_SCALE so scripted runs and
// tests need not wait. The real clock of the door uses the same factor.
#pragma once

namespace pewq {

// The factor from PEWQ_PAUSE_SCALE: 0 means no pauses, unset or not a
// non-negative number means 1.
double PauseScale();
// Sleeps ms milliseconds times PauseScale().
void ScaledPause(int ms);

}  // namespace pewq
