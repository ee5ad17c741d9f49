// A game folder's four state files as bytes: written out from the file
// layout, made of random bytes, read back from a folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "state/merge.h"
#include "state/state_files.h"

namespace pewq::testing {

// What a set of files leaves behind when it is not finished: temporary
// files and the journal.
std::vector<std::string> LeftOvers(const std::filesystem::path& dir);
// The finished visits' save files in the folder, waiting, lost or set
// aside, in name order.
std::vector<std::string> SaveFiles(const std::filesystem::path& dir);

// One 155-byte empty roster slot spelled out from the file layout: both
// names 30 spaces, street 1, cash 1500, a church name of church_spaces
// spaces (zero bytes after it), 1000 minutes, everything else 0.
std::vector<uint8_t> FreshSlotBytes(int church_spaces);

// A game of arbitrary bytes, string lengths within their capacities: what
// any file a program wrote could hold, the bytes past a string's length
// and the reserved words included.
GameState RandomGame(std::mt19937& rng);

// A game of arbitrary bytes with a board from empty to full.
GameState RandomBase(std::mt19937& rng);

// A visit as the game makes one: messages read at login, then changes to
// any field of any record (names only in the visit's own slot, where it
// enrols), the slots' entries in the other files, the purge setting, then
// posts by the board's slot rule.
GameState RandomVisit(const GameState& base, int playerNo, std::mt19937& rng);

// Writes game as dir's four state files through the game store, as a new
// game is written: whatever the folder held.
[[nodiscard]] StateStatus SaveGame(const std::filesystem::path& dir, const GameState& game);

// A finished visit's save left in the folder as by a door killed right
// after writing it (GameStore::SaveVisit in a child process, killed at
// "save published"): the next commit applies it. false if the door did not
// get that far.
[[nodiscard]] bool LeavePendingSave(const std::filesystem::path& dir, const VisitSave& save);

// The game's lock (flock on pewq.lck) held as a hung program would hold it,
// until destroyed.
class HeldGameLock {
 public:
  explicit HeldGameLock(const std::filesystem::path& dir);
  ~HeldGameLock();
  HeldGameLock(const HeldGameLock&) = delete;
  HeldGameLock& operator=(const HeldGameLock&) = delete;
  bool held() const { return held_; }

 private:
  int fd_ = -1;
  bool held_ = false;
};

// The four files' bytes, in the order pewq.daz, msg.dat, player.dat, pewq.dpi.
std::vector<std::vector<uint8_t>> GameBytes(const GameState& game);
std::vector<std::vector<uint8_t>> FolderBytes(const std::filesystem::path& dir);

}  // namespace pewq::testing
