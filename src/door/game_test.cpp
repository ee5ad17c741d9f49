#include "door/game.h"

#include <gtest/gtest.h>

namespace pewq {
namespace {

TEST(FormatMoney, RoundsAndSignsAsPascalWrites) {
  struct Case {
    double value;
    int width;
    const char* shown;
  } const cases[] = {
      {1500, 0, "1500"},   {1500, 7, "   1500"}, {2.5, 0, "3"},     {0.5, 2, " 1"},
      {1.49, 0, "1"},      {-2.5, 0, "-3"},      {-0.4, 4, "  -0"}, {0, 2, " 0"},
      {99099, 4, "99099"},  // a width is a minimum, never a cut
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatMoney(c.value, c.width), c.shown) << c.value << ":" << c.width;
  }
}

TEST(StreetSuffix, ElevenToThirteenTakeThElseByLastDigit) {
  struct Case {
    int street;
    const char* suffix;
  } const cases[] = {{1, "st"},  {2, "nd"},  {3, "rd"},  {4, "th"},  {11, "th"},
                     {12, "th"}, {13, "th"}, {21, "st"}, {22, "nd"}, {99, "th"}};
  for (const Case& c : cases) EXPECT_EQ(StreetSuffix(c.street), c.suffix) << c.street;
}

TEST(Cash, SetCashRoundsToTheNearestStoredValue) {
  PlayerRecord p;
  SetCash(p, 1500);
  EXPECT_EQ(Cash(p), 1500);
  const std::array<uint8_t, 6> expected{0x8B, 0x00, 0x00, 0x00, 0x80, 0x3B};
  EXPECT_EQ(p.cash.Bytes(), expected);
}

}  // namespace
}  // namespace pewq
