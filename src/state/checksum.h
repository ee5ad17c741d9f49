// FNV-1a, 64 bits: tells a whole file from a torn or foreign one (journal
// entries, save files, the league's box). Not a defence against anyone who
// means harm: what must be trusted is signed or checked by kind and size.
#pragma once

#include <cstdint>
#include <span>

namespace pewq {

inline uint64_t Checksum(std::span<const uint8_t> bytes) {
  uint64_t hash = 14695981039346656037ULL;
  for (uint8_t byte : bytes) {
    hash ^= byte;
    hash *= 1099511628211ULL;
  }
  return hash;
}

}  // namespace pewq
