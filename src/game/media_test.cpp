/*
 * Checks the buying of radio and TV time and the handing out of literature, down to the bytes
 * sent. Each case takes a fresh harness, whose player 1 starts with 1000 minutes, and sets the
 * record before it runs one menu action. What was sent earlier is taken off the line first, so the
 * comparison sees that action's screen alone. Random draws must be queued before the run, and the
 * literature tests that queue them check that none is left over.
 */
#include <gtest/gtest.h>

#include <string>

#include "game/game.h"
#include "state/records.h"
#include "tests/support/harness.h"

namespace pewq {
namespace {

using testing::Contains;
using testing::GameHarness;
using testing::kCls;
using testing::kRed;
using testing::kYellow;

// ---- Radio and TV time ----

TEST(Airtime, TvPurchaseScreenAndRecord) {
  // Four hours are on offer, since 45000 / 10000 is 4.5 and is rounded down. Three of them cost
  // 30000 and leave 15000.
  GameHarness h;
  PlayerRecord& p = h.P();
  p.churchStreet = 4;
  // One hour is already owned, so the result of 4 proves that a purchase adds to the hours and
  // does not replace them.
  p.tvHours = 1;
  SetCash(p, 45000.0);
  h.link->TakeSent();
  // 5 is more than the money pays for and is asked again.
  h.link->Type("5\r3\r ");

  h.Run([&] { BuyTvTime(h.game, 1); });

  // The limit is padded to two places, hence the double space before the 4.
  const std::string prompt = "How many hours would you like to buy? (0 -  4) ";
  const std::string expected = kCls + kRed + " TV time will cost you " + kYellow + "$10000" + kRed +
                               " an hour.\r\n" + prompt + kYellow + "5\r\n" + prompt + kYellow +
                               "3\r\n" + kRed + "OK. You've bought " + kYellow + "3" + kRed +
                               " hours of TV time.\r\n" + "Press any key...\r\n";
  EXPECT_EQ(h.link->Sent(), expected);
  EXPECT_EQ(Cash(p), 15000.0);
  EXPECT_EQ(p.tvHours, 4);
  EXPECT_EQ(p.radioHours, 0);
  EXPECT_EQ(p.dailyTime, 985);
}

// The money would pay for 22 hours (45000 / 2000 = 22.5), so it is the cap of 20 that refuses 21.
// A negative number is asked again as well. Twenty hours cost 40000 and leave 5000.
TEST(Airtime, RadioOffersAtMostTwentyHours) {
  GameHarness h;
  PlayerRecord& p = h.P();
  p.churchStreet = 1;
  SetCash(p, 45000.0);
  h.link->TakeSent();
  h.link->Type("21\r-1\r20\r ");
  h.Run([&] { BuyRadioTime(h.game, 1); });
  const std::string sent = h.link->Sent();
  EXPECT_TRUE(Contains(
      sent, kCls + kRed + "Radio time will cost you " + kYellow + "$2000" + kRed + " an hour.\r\n"))
      << sent;
  EXPECT_TRUE(Contains(sent, "(0 - 20) " + kYellow + "21\r\n")) << sent;
  EXPECT_TRUE(Contains(sent, " hours of radio time.\r\n")) << sent;
  EXPECT_EQ(p.radioHours, 20);
  EXPECT_EQ(p.tvHours, 0);
  EXPECT_EQ(Cash(p), 5000.0);
  EXPECT_EQ(p.dailyTime, 985);
}

// Too little money, or a debt, offers 0 hours; buying none still costs time.
TEST(Airtime, NothingAffordableStillCostsTime) {
  // 1999 is one dollar short of an hour. The debt works out at -25 hours and is raised to 0;
  // without that no answer could satisfy the prompt, and it would ask forever.
  for (double cash : {1999.0, 0.0, -50000.0}) {
    SCOPED_TRACE(cash);
    GameHarness h;
    PlayerRecord& p = h.P();
    p.churchStreet = 3;
    SetCash(p, cash);
    h.link->TakeSent();
    h.link->Type("1\rnone\r ");  // a word reads as 0
    h.Run([&] { BuyRadioTime(h.game, 1); });
    EXPECT_TRUE(Contains(h.link->Sent(), "(0 -  0) " + kYellow + "1\r\n")) << h.link->Sent();
    EXPECT_EQ(p.radioHours, 0);
    EXPECT_EQ(Cash(p), cash);
    EXPECT_EQ(p.dailyTime, 985);
  }
}

// A million in cash rules out money as the reason for the refusal. Both media must refuse before
// they ask for hours or take any time.
TEST(Airtime, NoChurchCostsNothing) {
  for (bool tv : {false, true}) {
    GameHarness h;
    SetCash(h.P(), 1e6);
    h.link->TakeSent();
    h.link->Type(" ");
    h.Run([&] { tv ? BuyTvTime(h.game, 1) : BuyRadioTime(h.game, 1); });
    EXPECT_EQ(h.link->Sent(), kCls + kRed + "Get a church first!\r\nPress any key...\r\n");
    EXPECT_EQ(h.P().dailyTime, 1000);
    EXPECT_EQ(Cash(h.P()), 1e6);
  }
}

// ---- Literature ----

TEST(Literature, HandOutScreenAndRecord) {
  GameHarness h;
  PlayerRecord& p = h.P();
  p.churchStreet = 5;
  p.members = 10;
  // The next draw must be out of 10 and gives 6, so 10 members become 16. There is room, as 10 is
  // below 10 * 5 - 2 = 48.
  h.random.Expect(10, 6);
  h.link->TakeSent();
  h.link->Type(" ");
  h.Run([&] { PassOutLiterature(h.game, 1); });
  EXPECT_EQ(h.link->Sent(), kCls + kRed + "You hand out literature to passers by.  " + kYellow +
                                "6" + kRed + " of them actually\r\n" + "looked interested.\r\n" +
                                "\r\n" + "Press any key....\r\n");
  EXPECT_EQ(p.members, 16);
  // Handing out literature takes 90 of the 1000 minutes.
  EXPECT_EQ(p.dailyTime, 910);
  EXPECT_EQ(h.random.reseeds, 1);
  EXPECT_TRUE(h.random.Exhausted());
}

// The room rule: at least 3 free places; the draw is raised to 2 and the
// church may end up over its room.
TEST(Literature, RoomRuleAndDraws) {
  struct Case {
    int churchStreet;
    int members;
    int choir;
    int draw;  // -1: no draw expected
    int expectedMembers;
  };
  // Room is refused from 10 * street - 2 upwards: on street 2 that is 18, reached by members alone
  // or by 10 members and 8 in the choir. Draws of 0 and 1 both count as 2, so 17 members become
  // 19.
  const Case cases[] = {
      {2, 17, 0, 0, 19},                       // 17 is below 18: may still hand out
      {2, 18, 0, -1, 18}, {2, 10, 8, -1, 10},  // the choir takes room too
      {1, 7, 0, 9, 16},                        // ends 6 over a room of 10
      {3, 0, 0, 1, 2},    {3, 0, 0, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.churchStreet << "/" << c.members << "/" << c.choir);
    GameHarness h;
    PlayerRecord& p = h.P();
    p.churchStreet = static_cast<int16_t>(c.churchStreet);
    p.members = static_cast<int16_t>(c.members);
    p.choir = static_cast<int16_t>(c.choir);
    // Zero is a draw the game can really get, which is why -1 marks the cases without one.
    if (c.draw >= 0) h.random.Expect(10, c.draw);
    h.link->TakeSent();
    h.link->Type(" ");
    h.Run([&] { PassOutLiterature(h.game, 1); });
    EXPECT_EQ(p.members, c.expectedMembers);
    EXPECT_EQ(p.dailyTime, c.draw >= 0 ? 910 : 1000);
    if (c.draw < 0) {
      // The refusal keeps the colour the street menu left.
      EXPECT_EQ(h.link->Sent(), kCls + " Your church is full!\r\n\r\nPress any key....\r\n");
    }
    // Shows that a queued draw was in fact used, so the new member count came from it.
    EXPECT_TRUE(h.random.Exhausted());
  }
}

// The missing church is noticed before any draw, so none is queued. The text follows the clear
// with no colour code, as the refusal sets none.
TEST(Literature, NoChurchCostsNothing) {
  GameHarness h;
  h.link->TakeSent();
  h.link->Type(" ");
  h.Run([&] { PassOutLiterature(h.game, 1); });
  EXPECT_EQ(
      h.link->Sent(),
      kCls + "Nobody's going to come to a church that doesn't exist!\r\n\r\nPress any key....\r\n");
  EXPECT_EQ(h.P().members, 0);
  EXPECT_EQ(h.P().dailyTime, 1000);
}

}  // namespace
}  // namespace pewq
