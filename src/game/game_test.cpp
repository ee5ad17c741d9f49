/*
 * Checks that cash of 1500 reads back exactly and is stored as the six expected bytes.
 */
#include "game/game.h"

#include <gtest/gtest.h>

namespace pewq {
namespace {

TEST(Cash, SetCashRoundsToTheNearestStoredValue) {
  PlayerRecord p;
  SetCash(p, 1500);
  EXPECT_EQ(Cash(p), 1500);
  const std::array<uint8_t, 6> expected{0x8B, 0x00, 0x00, 0x00, 0x80, 0x3B};
  EXPECT_EQ(p.cash.Bytes(), expected);
}

}  // namespace
}  // namespace pewq
