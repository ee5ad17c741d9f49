// Bytes from getrandom(2), for what must differ from run to run: the names
// of temporary and save files, the ids of what a board sends to another,
// where pewleague's draws start. The door draws through RandomSource,
// which tests can fix.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace pewq {

// Fills out from getrandom(2); returns how many bytes it could fill (fewer
// only when the kernel gives none, which callers must survive).
std::size_t SystemRandomBytes(std::span<uint8_t> out);

}  // namespace pewq
