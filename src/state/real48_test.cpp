#include "state/real48.h"

#include <gtest/gtest.h>

#include <cmath>

namespace pewq {
namespace {

using Bytes = std::array<uint8_t, 6>;

TEST(Real48Test, KnownValuesBothWays) {
  const struct {
    double value;
    Bytes bytes;
  } kCases[] = {
      {1500, {0x8B, 0x00, 0x00, 0x00, 0x80, 0x3B}},
      {1000000, {0x94, 0x00, 0x00, 0x00, 0x24, 0x74}},
      {0, {0, 0, 0, 0, 0, 0}},
      {1, {0x81, 0, 0, 0, 0, 0}},
      {-1, {0x81, 0, 0, 0, 0, 0x80}},
      {-1500, {0x8B, 0x00, 0x00, 0x00, 0x80, 0xBB}},
      {0.5, {0x80, 0, 0, 0, 0, 0}},
      {3, {0x82, 0, 0, 0, 0, 0x40}},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Real48::FromDouble(c.value).Bytes(), c.bytes) << c.value;
    EXPECT_EQ(Real48::FromBytes(c.bytes).Value(), c.value) << c.value;
  }
}

TEST(Real48Test, ZeroExponentIsZeroWhateverTheRest) {
  EXPECT_EQ(Real48::FromBytes({0x00, 0xFF, 0x12, 0x34, 0x80, 0x3B}).Value(), 0.0);
  EXPECT_EQ(Real48::FromBytes({0x00, 0, 0, 0, 0, 0x80}).Value(), 0.0);
  EXPECT_EQ(Real48::FromDouble(-0.0).Bytes(), Bytes{});
}

TEST(Real48Test, RoundsToNearestAndCarriesIntoTheExponent) {
  const double ulp1 = std::ldexp(1.0, -39);  // one step of the fraction at 1.0
  const struct {
    const char* what;
    double value;
    double stored;
  } kCases[] = {
      {"below half a step rounds down", 1 + ulp1 * 0.49, 1},
      {"above half a step rounds up", 1 + ulp1 * 0.51, 1 + ulp1},
      {"exactly half a step rounds away", 1 + ulp1 * 0.5, 1 + ulp1},
      {"one step is exact", 1 + ulp1, 1 + ulp1},
      {"all ones plus a little carries to 2", 2 - ulp1 * 0.4, 2},
      {"all ones stays below 2", 2 - ulp1, 2 - ulp1},
      {"negative all ones carries to -2", -(2 - ulp1 * 0.4), -2},
      {"whole dollars below 2^39 are exact", 549755813887.0, 549755813887.0},
      {"2^40 + 1 is half a step and rounds up", 1099511627777.0, 1099511627778.0},
      {"2^41 + 1 is a quarter step and rounds down", 2199023255553.0, 2199023255552.0},
      {"a cent keeps 40 bits", 0.01,
       std::ldexp(1 + std::ldexp(std::round(std::ldexp(0.01 * 128 - 1, 39)), -39), -7)},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Real48::FromDouble(c.value).Value(), c.stored) << c.what;
  }
  // The carry leaves a zero fraction and a higher exponent.
  EXPECT_EQ(Real48::FromDouble(2 - ulp1 * 0.4).Bytes(), (Bytes{0x82, 0, 0, 0, 0, 0}));
}

TEST(Real48Test, OutOfRangeSaturatesOrVanishes) {
  EXPECT_EQ(Real48::FromDouble(1e-60).Bytes(), Bytes{});
  const Bytes largest{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F};
  EXPECT_EQ(Real48::FromDouble(1e300).Bytes(), largest);
  EXPECT_EQ(Real48::FromDouble(std::ldexp(1.0, 126)).Bytes(), (Bytes{0xFF, 0, 0, 0, 0, 0}));
  EXPECT_LT(Real48::FromDouble(-1e300).Value(), -1e38);
}

TEST(Real48Test, EqualityComparesValues) {
  EXPECT_EQ(Real48::FromBytes({0, 1, 2, 3, 4, 5}), Real48());
  EXPECT_FALSE(Real48::FromDouble(1500) == Real48::FromDouble(1501));
}

}  // namespace
}  // namespace pewq
