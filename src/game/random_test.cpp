/*
 * Pins the generator's exact draws and states, for unseeded, clock-seeded and fixed-seed runs.
 */
#include "game/random.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "tests/support/harness.h"

namespace pewq {
namespace {

using testing::FakeClock;

TEST(TurboRandom, FollowsTurboPascalFromAnUnseededStart) {
  FakeClock clock;
  TurboRandom random(clock);
  std::vector<int> draws;
  // From state 0 the first step gives 1, which scales to 0; the next gives 134775814, and times
  // 100 over 2^32 that is 3.
  for (int i = 0; i < 10; ++i) draws.push_back(random.Draw(100));
  EXPECT_EQ(draws, (std::vector<int>{0, 3, 86, 20, 27, 67, 31, 16, 37, 42}));
}

TEST(TurboRandom, ReseedTakesTheDosTimeWords) {
  FakeClock clock;
  clock.now = {13, 45, 7, 89};
  TurboRandom random(clock);
  random.Reseed();
  // 13:45 is 0D2D in the low half, and 7 seconds 89 hundredths is 0759 in the high half.
  EXPECT_EQ(random.seed(), 0x07590D2Du);
  random.Draw(10);
  EXPECT_EQ(random.seed(), 0x07590D2Du * 134775813u + 1u);
}

TEST(TurboRandom, AFixedSeedReplaysWhateverTheClockSays) {
  auto run = [](TimeOfDay now) {
    FakeClock clock;
    clock.now = now;
    TurboRandom random(clock, 1234);
    std::vector<int> draws;
    for (int i = 0; i < 4; ++i) {
      draws.push_back(random.Draw(1000));
      random.Reseed();
      draws.push_back(random.Draw(1000));
      // The clock moves between rounds, so a reseed that read it would break the replay. Odd
      // positions in the result are the draws right after a reseed.
      clock.Advance(61);
    }
    return draws;
  };
  const auto first = run({9, 0, 0, 0});
  EXPECT_EQ(first, run({23, 59, 59, 99}));
  // Successive reseeds do not repeat the same draws.
  EXPECT_NE(first[1], first[3]);
  FakeClock clock;
  TurboRandom other(clock, 1235);
  EXPECT_NE(other.Draw(1000000), TurboRandom(clock, 1234).Draw(1000000));
}

TEST(TurboRandom, TheEnvironmentFixesTheSeed) {
  FakeClock clock;
  ::setenv("PEWQ_RANDOM_SEED", "77", 1);
  // The variable is read once, here, so it can be unset before the first draw.
  auto fixed = MakeGameRandom(clock);
  ::unsetenv("PEWQ_RANDOM_SEED");
  TurboRandom expected(clock, 77);
  fixed->Reseed();
  expected.Reseed();
  EXPECT_EQ(fixed->Draw(1 << 30), expected.Draw(1 << 30));

  auto unseeded = MakeGameRandom(clock);
  EXPECT_EQ(unseeded->Draw(100), 0);
  EXPECT_EQ(unseeded->Draw(100), 3);
}

}  // namespace
}  // namespace pewq
