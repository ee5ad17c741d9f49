// The game's random generator: Turbo Pascal's linear congruential generator,
// so draws have the same distribution and period as the original door.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "door/platform.h"

namespace pewq {

class TurboRandom : public RandomSource {
 public:
  // Without a fixed seed the generator starts at 0 (never seeded) and
  // Reseed() takes the time of day as Randomize does. With one, the start
  // and every reseed come from that seed and a reseed counter, so a whole
  // visit replays the same draws.
  explicit TurboRandom(Clock& clock, std::optional<uint32_t> fixedSeed = std::nullopt);

  int Draw(int n) override;
  void Reseed() override;

  uint32_t seed() const { return seed_; }
  void set_seed(uint32_t seed) { seed_ = seed; }

 private:
  Clock& clock_;
  std::optional<uint32_t> fixed_;
  uint32_t reseeds_ = 0;
  uint32_t seed_ = 0;
};

// Randomize's seed from a time of day: the DOS time words, CX = hour:minute
// in the low half and DX = second:hundredths in the high half.
uint32_t SeedFromTime(const TimeOfDay& time);

// The generator state set by the n-th reseed of a replayed run.
uint32_t ReplaySeed(uint32_t base, uint32_t reseedNumber);

// The generator a program run uses: fixed when PEWQ_RANDOM_SEED holds a
// number, else seeded from the clock on each reseed.
std::unique_ptr<RandomSource> MakeGameRandom(Clock& clock);

}  // namespace pewq
