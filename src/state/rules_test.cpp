#include "state/rules.h"

#include <gtest/gtest.h>

#include "state/presence.h"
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

TEST(RulesTest, AnActionChecksTheBoundItMovesTowards) {
  const struct {
    int16_t value;
    int32_t amount;
    int16_t raised, lowered;
  } kCases[] = {
      {990, 25, 1000, 965},
      {-990, 25, -965, -1000},
      {0, 0, 0, 0},
      {1000, 0, 1000, 1000},
      {-1000, 0, -1000, -1000},
      // A value already beyond a bound is held only by a move towards it.
      {1500, 100, 1000, 1400},
      {-1500, 100, -1400, -1000},
      // The sum is taken in 16 bits, as the record holds it.
      {32760, 25, -32751, 32735},
      {-32760, 25, -32735, 32751},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(RaiseRighteousness(c.value, c.amount), c.raised) << c.value << "+" << c.amount;
    EXPECT_EQ(LowerRighteousness(c.value, c.amount), c.lowered) << c.value << "-" << c.amount;
  }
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
  } kCases[] = {{1500, 0, "1500"},
                {1500, 7, "   1500"},
                {-1500, 7, "  -1500"},
                {0, 2, " 0"},
                {0, 7, "      0"},
                {2.5, 0, "3"},
                {2.5, 7, "      3"},
                {0.5, 2, " 1"},
                {1.49, 0, "1"},
                {-2.5, 0, "-3"},
                {-2.5, 4, "  -3"},
                {0.49, 2, " 0"},
                {-0.4, 0, "-0"},
                {-0.4, 4, "  -0"},
                {-0.4, 7, "     -0"},
                // A width is a minimum, never a cut.
                {99099, 4, "99099"},
                {12345678, 4, "12345678"}};
  for (const auto& c : kCases) {
    EXPECT_EQ(WholeDollars(c.value, c.width), c.text) << c.value << ":" << c.width;
  }
}

TEST(RulesTest, StreetSuffixesByTheirTwoRules) {
  const struct {
    int street;
    const char* lastDigit;  // the bulletin, statistics and spying
    const char* streetMenu;
  } kCases[] = {{0, "th", "th"},  {1, "st", "st"},  {2, "nd", "nd"},  {3, "rd", "rd"},
                {4, "th", "th"},  {10, "th", "th"}, {11, "st", "th"}, {12, "nd", "th"},
                {13, "rd", "th"}, {21, "st", "st"}, {22, "nd", "nd"}, {99, "th", "th"}};
  for (const auto& c : kCases) {
    EXPECT_EQ(LastDigitSuffix(c.street), c.lastDigit) << c.street;
    EXPECT_EQ(StreetMenuSuffix(c.street), c.streetMenu) << c.street;
  }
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

// A visit plays a slot by its number once it has read the roster, and by
// the caller's name before that; an empty slot is never matched by name.
TEST(RulesTest, ASlotIsBeingPlayedByNumberOrByName) {
  PlayerRecord ann = FreshPlayerRecord(FreshSource::kSetup);
  ann.realName = "ANN LEE";
  const PlayerRecord empty = FreshPlayerRecord(FreshSource::kPurge);
  VisitInfo by_slot;
  by_slot.slot = 4;
  VisitInfo by_name;
  by_name.realName = "ANN LEE";
  VisitInfo blank_name;
  blank_name.realName = BlankName();
  const struct {
    const VisitInfo* visit;
    const PlayerRecord* record;
    int slot;
    bool plays;
  } kCases[] = {{&by_slot, &ann, 4, true},       {&by_slot, &ann, 5, false},
                {&by_name, &ann, 5, true},       {&by_name, &empty, 5, false},
                {&blank_name, &empty, 5, false}, {&by_slot, &empty, 4, true}};
  for (const auto& c : kCases) {
    EXPECT_EQ(VisitPlays(*c.visit, *c.record, c.slot), c.plays) << c.slot;
    EXPECT_EQ(IsBeingPlayed({by_name, *c.visit}, *c.record, c.slot), c.plays || c.record == &ann)
        << c.slot;
  }
  EXPECT_FALSE(IsBeingPlayed({}, ann, 4));
}

TEST(RulesTest, TheWinnerIsTheLastSlotWithTheMark) {
  StandingTable standing;
  EXPECT_EQ(Winner(standing), 0);
  standing.entries[6].winMark = kWinMark;
  EXPECT_EQ(Winner(standing), 7);
  standing.entries[2].winMark = kWinMark;
  standing.entries[40].winMark = 1;  // not the mark
  EXPECT_EQ(Winner(standing), 7);
  standing.entries[49].winMark = kWinMark;
  EXPECT_EQ(Winner(standing), 50);
}

TEST(RulesTest, APurgeEmptiesTheSlotAndFreesItsMessages) {
  PlayerRecord p = FreshPlayerRecord(FreshSource::kSetup);
  p.realName = "ANN LEE";
  p.handle = "Ann";
  PurgePlayer(p);
  EXPECT_FALSE(IsSlotTaken(p));
  EXPECT_FALSE(IsListed(p));
  MessageBoard board;
  const struct {
    int16_t recipient;
    const char* text;
  } kPosted[] = {{3, "to three"}, {4, "to four"}, {3, "again"}};
  for (std::size_t i = 0; i < std::size(kPosted); ++i) {
    board.slots[i].recipient = kPosted[i].recipient;
    board.slots[i].text = kPosted[i].text;
  }
  ClearMessagesFor(board, 3);
  EXPECT_EQ(board.slots[0].recipient, 0);
  EXPECT_EQ(board.slots[0].text.str(), " ");
  EXPECT_EQ(board.slots[2].recipient, 0);
  EXPECT_EQ(board.slots[1].recipient, 4);
  EXPECT_EQ(board.slots[1].text.str(), "to four");
}

}  // namespace
}  // namespace pewq
