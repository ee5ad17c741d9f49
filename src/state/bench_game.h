// The game the benchmarks of the store and of the night work on, and the
// folder they work in: on disk or, for comparison, on tmpfs, where a flush
// costs nothing.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "state/records.h"
#include "state/state_files.h"
#include "state/store.h"

namespace pewq::bench {

namespace fs = std::filesystem;

class Folder {
 public:
  explicit Folder(const fs::path& parent) {
    std::string templ = (parent / "pewq-bench-XXXXXX").string();
    path_ = ::mkdtemp(templ.data()) != nullptr ? fs::path(templ) : fs::path();
  }
  ~Folder() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// 50 players with churches and money, 400 messages.
inline GameState FullGame() {
  GameState game;
  game.absence.purgeAfterDays = 30;
  for (int k = 1; k <= kMaxPlayers; ++k) {
    PlayerRecord& p = game.roster.At(k);
    p = FreshPlayerRecord(FreshSource::kSetup);
    p.realName = "CALLER NUMBER " + std::to_string(k) + std::string(20, ' ');
    p.handle = "Reverend " + std::to_string(k);
    p.street = p.churchStreet = static_cast<int16_t>(k * 2 - 1);
    p.churchName = "First Church of the Everlasting Offering No. " + std::to_string(k);
    p.members = static_cast<int16_t>(5 * k);
    p.choir = static_cast<int16_t>(k);
    p.cash = Real48::FromDouble(12345.5 * k);
    p.dailyTime = 700;
    game.absence.daysAway[static_cast<std::size_t>(k - 1)] = static_cast<int16_t>(k % 35);
  }
  for (int i = 0; i < kMessageSlots; ++i) {
    PostMessage(game.board, 1 + i % kMaxPlayers,
                "Reverend " + std::to_string(i) + " spied on you.");
  }
  return game;
}

// Writes game as the folder's four state files, through the store.
inline StateStatus SaveGame(const fs::path& dir, const GameState& game) {
  return GameStore(dir).Commit([&](Transaction& t) {
    t.state() = game;
    t.RewriteAll();
    return Decision::kWrite;
  });
}

// 0: the temporary folder (a disk), 1: /dev/shm (tmpfs).
inline fs::path Parent(int64_t kind) {
  return kind == 0 ? fs::temp_directory_path() : fs::path("/dev/shm");
}

}  // namespace pewq::bench
