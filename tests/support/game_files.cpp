#include "tests/support/game_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <span>

#include "state/codec.h"
#include "state/store.h"
#include "tests/support/files.h"

namespace pewq::testing {

std::vector<std::string> LeftOvers(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("pewq-tmp.", 0) == 0 || name == "pewq.jnl") names.push_back(name);
  }
  return names;
}

std::vector<uint8_t> FreshSlotBytes(int church_spaces) {
  std::vector<uint8_t> b;
  for (int name = 0; name < 2; ++name) {
    b.push_back(30);
    b.insert(b.end(), 30, ' ');
  }
  b.insert(b.end(), {0, 0, 1, 0});                          // reserved, street 1
  b.insert(b.end(), 14, 0);                                 // churchStreet .. choir
  b.insert(b.end(), {0x8B, 0x00, 0x00, 0x00, 0x80, 0x3B});  // 1500
  b.push_back(static_cast<uint8_t>(church_spaces));
  b.insert(b.end(), static_cast<std::size_t>(church_spaces), ' ');
  b.insert(b.end(), static_cast<std::size_t>(60 - church_spaces), 0);
  b.insert(b.end(), {0, 0, 0xE8, 0x03, 0, 0, 0, 0});  // righteousness, 1000, mood, drinks
  return b;
}

GameState RandomGame(std::mt19937& rng) {
  auto bytes = [&](std::size_t size) {
    std::vector<uint8_t> b(size);
    for (uint8_t& byte : b) byte = static_cast<uint8_t>(rng());
    return b;
  };
  std::vector<uint8_t> roster = bytes(kRosterSize), board = bytes(kBoardSize);
  for (std::size_t k = 0; k < kMaxPlayers; ++k) {
    uint8_t* p = roster.data() + k * kPlayerRecordSize;
    p[player_offset::kRealName] %= 31;
    p[player_offset::kHandle] %= 31;
    p[player_offset::kChurchName] %= 61;
  }
  for (std::size_t i = 0; i < kMessageSlots; ++i) board[i * kMessageRecordSize + 2] %= 76;
  const std::vector<uint8_t> absence = bytes(kAbsenceSize), standing = bytes(kStandingSize);
  GameState game;
  game.roster = DecodeRoster(std::span<const uint8_t, kRosterSize>(roster.data(), kRosterSize));
  game.board = DecodeBoard(std::span<const uint8_t, kBoardSize>(board.data(), kBoardSize));
  game.absence =
      DecodeAbsence(std::span<const uint8_t, kAbsenceSize>(absence.data(), kAbsenceSize));
  game.standing =
      DecodeStanding(std::span<const uint8_t, kStandingSize>(standing.data(), kStandingSize));
  return game;
}

std::vector<std::vector<uint8_t>> GameBytes(const GameState& game) {
  return {EncodeAbsence(game.absence), EncodeBoard(game.board), EncodeRoster(game.roster),
          EncodeStanding(game.standing)};
}

std::vector<std::vector<uint8_t>> FolderBytes(const std::filesystem::path& dir) {
  return {ReadBytes(dir / kAbsenceFile), ReadBytes(dir / kBoardFile), ReadBytes(dir / kPlayerFile),
          ReadBytes(dir / kStandingFile)};
}

StateStatus SaveGame(const std::filesystem::path& dir, const GameState& game) {
  return GameStore(dir).Commit([&](Transaction& t) {
    t.state() = game;
    t.RewriteAll();
    return Decision::kWrite;
  });
}

HeldGameLock::HeldGameLock(const std::filesystem::path& dir)
    : fd_(::open((dir / kLockFile).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644)) {
  held_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
}

HeldGameLock::~HeldGameLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace pewq::testing
