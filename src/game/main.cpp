// pewquest: one caller's visit. The edition is fixed when the program is
// built (PEWQ_EDITION); the game folder is the working directory.
#include "door/door_main.h"
#include "game/game.h"
#include "game/random.h"

int main(int argc, char** argv) {
  using namespace pewq;
  const std::unique_ptr<CommitObserver> commitStop = CommitStopFromEnvironment();
  return RunDoorProgram(argc, argv, [&](Door& door) {
    const auto random = MakeGameRandom(door.GetClock());
    Game game(door, *random, PEWQ_EDITION, ".", StoreOptions{kCommitLockWait, commitStop.get()});
    RunDoor(game);
  });
}
