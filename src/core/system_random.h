// Random bytes from the kernel: for names and ids that must not repeat
// (temporary files, league orders) and the seed of the league's dice. The
// door's draws go through its RandomSource instead, which tests fix.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace pewq {

// Fills out from getrandom(2); returns how many bytes it could fill (fewer
// only when the kernel gives none, which callers must survive).
std::size_t SystemRandomBytes(std::span<uint8_t> out);

}  // namespace pewq
