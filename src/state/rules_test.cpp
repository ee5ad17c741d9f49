#include "state/rules.h"

#include <gtest/gtest.h>

#include "state/records.h"

namespace pewq {
namespace {

TEST(RulesTest, SixteenBitArithmetic) {
  const struct {
    int64_t value;
    int16_t wrapped, held;
  } kCases[] = {{0, 0, 0},
                {32767, 32767, 32767},
                {32768, -32768, 32767},
                {-32769, 32767, -32768},
                {65536 + 5, 5, 32767},
                {-100000, 31072, -32768}};
  for (const auto& c : kCases) {
    EXPECT_EQ(Wrap16(static_cast<int32_t>(c.value)), c.wrapped) << c.value;
    EXPECT_EQ(Hold16(c.value), c.held) << c.value;
  }
}

TEST(RulesTest, RighteousnessHeldToAThousandEitherWay) {
  const struct {
    int32_t value;
    int16_t held;
  } kCases[] = {{1200, 1000}, {1000, 1000}, {-1000, -1000}, {-1500, -1000}, {0, 0}, {-999, -999}};
  for (const auto& c : kCases) EXPECT_EQ(ClampRighteousness(c.value), c.held) << c.value;
}

TEST(RulesTest, CongregationCappedToTheChurchNeverBelowZero) {
  const struct {
    const char* what;
    int16_t churchStreet, members, choir, after;
  } kCases[] = {
      {"overfull church", 10, 95, 20, 80},
      {"exactly full", 10, 80, 20, 80},
      {"choir beyond the room", 1, 5, 15, 0},
      {"no church, a choir of 5", 0, 0, 5, 0},
      {"no church, nobody", 0, 0, 0, 0},
      {"a huge congregation does not wrap past the test", 99, 32000, 32000, 0},
      {"room left", 50, 100, 100, 100},
  };
  for (const auto& c : kCases) {
    PlayerRecord p = FreshPlayerRecord(FreshSource::kSetup);
    p.churchStreet = c.churchStreet;
    p.members = c.members;
    p.choir = c.choir;
    CapCongregation(p);
    EXPECT_EQ(p.members, c.after) << c.what;
    EXPECT_EQ(p.choir, c.choir) << c.what;
  }
}

TEST(RulesTest, WholeDollarsAsPascalWritesThem) {
  const struct {
    double value;
    int width;
    const char* text;
  } kCases[] = {{1500, 7, "   1500"}, {2.5, 0, "3"},   {-2.5, 4, "  -3"},
                {0.49, 2, " 0"},      {-0.4, 0, "-0"}, {12345678, 4, "12345678"}};
  for (const auto& c : kCases) EXPECT_EQ(WholeDollars(c.value, c.width), c.text) << c.value;
}

TEST(RulesTest, TakenAndListedSlots) {
  PlayerRecord p = FreshPlayerRecord(FreshSource::kPurge);
  EXPECT_FALSE(IsSlotTaken(p));
  EXPECT_FALSE(IsListed(p));
  p.realName = "ANN LEE";
  EXPECT_TRUE(IsSlotTaken(p));
  EXPECT_FALSE(IsListed(p));  // the lists go by the handle
  p.handle = "Ann";
  EXPECT_TRUE(IsListed(p));
}

}  // namespace
}  // namespace pewq
