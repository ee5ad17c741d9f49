// Helpers for tests that work on real game folders: a temporary folder and
// whole-file byte reads and writes.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "state/codec.h"
#include "state/state_files.h"

namespace pewq::testing {

class TempDir {
 public:
  TempDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "pewq-test-XXXXXX").string();
    path_ = ::mkdtemp(templ.data());
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// What a set of files leaves behind when it is not finished: temporary
// files and the journal.
inline std::vector<std::string> LeftOvers(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("pewq-tmp.", 0) == 0 || name == "pewq.jnl") names.push_back(name);
  }
  return names;
}

inline std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// One 155-byte empty roster slot spelled out from the file layout: both
// names 30 spaces, street 1, cash 1500, a church name of church_spaces
// spaces (zero bytes after it), 1000 minutes, everything else 0.
inline std::vector<uint8_t> FreshSlotBytes(int church_spaces) {
  std::vector<uint8_t> b;
  for (int name = 0; name < 2; ++name) {
    b.push_back(30);
    b.insert(b.end(), 30, ' ');
  }
  b.insert(b.end(), {0, 0, 1, 0});  // reserved, street 1
  b.insert(b.end(), 14, 0);         // churchStreet .. choir
  b.insert(b.end(), {0x8B, 0x00, 0x00, 0x00, 0x80, 0x3B});  // 1500
  b.push_back(static_cast<uint8_t>(church_spaces));
  b.insert(b.end(), static_cast<std::size_t>(church_spaces), ' ');
  b.insert(b.end(), static_cast<std::size_t>(60 - church_spaces), 0);
  b.insert(b.end(), {0, 0, 0xE8, 0x03, 0, 0, 0, 0});  // righteousness, 1000, mood, drinks
  return b;
}

// A game of arbitrary bytes, string lengths within their capacities: what
// any file a program wrote could hold, the bytes past a string's length
// and the reserved words included.
inline GameState RandomGame(std::mt19937& rng) {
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
  game.absence = DecodeAbsence(std::span<const uint8_t, kAbsenceSize>(absence.data(), kAbsenceSize));
  game.standing =
      DecodeStanding(std::span<const uint8_t, kStandingSize>(standing.data(), kStandingSize));
  return game;
}

// The four files' bytes, in the order pewq.daz, msg.dat, player.dat, pewq.dpi.
inline std::vector<std::vector<uint8_t>> GameBytes(const GameState& game) {
  return {EncodeAbsence(game.absence), EncodeBoard(game.board), EncodeRoster(game.roster),
          EncodeStanding(game.standing)};
}

inline std::vector<std::vector<uint8_t>> FolderBytes(const std::filesystem::path& dir) {
  return {ReadBytes(dir / kAbsenceFile), ReadBytes(dir / kBoardFile),
          ReadBytes(dir / kPlayerFile), ReadBytes(dir / kStandingFile)};
}

}  // namespace pewq::testing
