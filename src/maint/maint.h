// The nightly run: deletes players who stayed away too long, counts the
// days away, restores every player's day and writes the player bulletin.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>

#include "state/records.h"
#include "state/store.h"

namespace pewq {

// Exit codes besides 0 and the operating system's error numbers (a missing
// state file ends with ENOENT, a file that cannot be written with its errno).
inline constexpr int kMaintExitDamagedFile = 65;  // a state file is shorter than its record
inline constexpr int kMaintExitGameBusy = 75;     // another program held the game's lock too long

// The new day: full time budget, no drinks, righteousness within -1000..1000,
// the congregation within the room of its church.
void RestoreDay(PlayerRecord& record);

// The whole text of the bulletin file, CR LF line ends.
std::string BuildBulletin(const PlayerRoster& roster);

// Runs the nightly maintenance in dir as one commit: visits under way go on,
// and their players are not purged. Problems go to err; nothing is written
// unless every state file it needs could be read. Returns the exit code.
int RunMaintenance(const std::filesystem::path& dir, std::ostream& err, StoreOptions options = {});

}  // namespace pewq
