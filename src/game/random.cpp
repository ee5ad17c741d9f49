/*
 * Produces the game's random numbers from one 32-bit state, which a reseed replaces from the clock
 * or from a fixed seed and a counter. Results depend on the exact order of draws and reseeds, so
 * an added or dropped call changes what follows.
 */
#include "game/random.h"

#include <cstdlib>
#include <string>

namespace pewq {

TurboRandom::TurboRandom(Clock& clock, std::optional<uint32_t> fixedSeed)
    : clock_(clock), fixed_(fixedSeed) {
  // The start uses reseed number 0 and Reseed() counts up first, so the first reseed uses 1.
  if (fixed_) seed_ = ReplaySeed(*fixed_, 0);
}

int TurboRandom::Draw(int n) {
  // The state advances, wrapping at 32 bits, even when n is 0 or less and the answer is 0.
  seed_ = seed_ * 134775813u + 1u;
  if (n <= 0) return 0;
  return static_cast<int>((static_cast<uint64_t>(seed_) * static_cast<uint32_t>(n)) >> 32);
}

void TurboRandom::Reseed() {
  if (fixed_) {
    seed_ = ReplaySeed(*fixed_, ++reseeds_);
  } else {
    seed_ = SeedFromTime(clock_.Now());
  }
}

uint32_t SeedFromTime(const TimeOfDay& time) {
  const uint32_t cx = (static_cast<uint32_t>(time.hour & 0xFF) << 8) | (time.minute & 0xFF);
  const uint32_t dx = (static_cast<uint32_t>(time.second & 0xFF) << 8) | (time.hundredths & 0xFF);
  return (dx << 16) | cx;
}

uint32_t ReplaySeed(uint32_t base, uint32_t reseedNumber) {
  // A mixing step keeps consecutive reseeds from giving near-equal first
  // draws, which consecutive seeds of a linear congruential generator do.
  uint64_t z = (static_cast<uint64_t>(base) << 32 | reseedNumber) + 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  return static_cast<uint32_t>(z);
}

std::unique_ptr<RandomSource> MakeGameRandom(Clock& clock) {
  std::optional<uint32_t> fixed;
  if (const char* text = std::getenv("PEWQ_RANDOM_SEED"); text != nullptr && *text != '\0') {
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    // Text with anything after the number, such as "12x", is ignored as a whole. A value beyond 32
    // bits keeps its low half.
    if (end != nullptr && *end == '\0') fixed = static_cast<uint32_t>(value);
  }
  return std::make_unique<TurboRandom>(clock, fixed);
}

}  // namespace pewq
