// A game folder's four state files as bytes: written out from the file
// layout, made of random bytes, read back from a folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "state/state_files.h"

namespace pewq::testing {

// What a set of files leaves behind when it is not finished: temporary
// files and the journal.
std::vector<std::string> LeftOvers(const std::filesystem::path& dir);

// One 155-byte empty roster slot spelled out from the file layout: both
// names 30 spaces, street 1, cash 1500, a church name of church_spaces
// spaces (zero bytes after it), 1000 minutes, everything else 0.
std::vector<uint8_t> FreshSlotBytes(int church_spaces);

// A game of arbitrary bytes, string lengths within their capacities: what
// any file a program wrote could hold, the bytes past a string's length
// and the reserved words included.
GameState RandomGame(std::mt19937& rng);

// The four files' bytes, in the order pewq.daz, msg.dat, player.dat, pewq.dpi.
std::vector<std::vector<uint8_t>> GameBytes(const GameState& game);
std::vector<std::vector<uint8_t>> FolderBytes(const std::filesystem::path& dir);

}  // namespace pewq::testing
