/*
 * Runs BuyChurch against a harness that feeds it typed keys and keeps what it sends, then checks
 * the screen text and the player's record. Each test sets up the street and cash, discards earlier
 * output with TakeSent, and types every key ahead. The keys must follow the order in which the
 * purchase reads them: the answer to the price, a name with Enter, the answer to the name, and one
 * key for the closing pause. A refusal skips the two naming steps, so its keys are just the answer
 * and the pause.
 */
#include <gtest/gtest.h>

#include <string>

#include "game/game.h"
#include "state/records.h"
#include "tests/support/harness.h"

namespace pewq {
namespace {

using testing::Contains;
using testing::Count;
using testing::GameHarness;
using testing::kCls;
using testing::kRed;
using testing::kYellow;
using testing::RenderText;

// Street 3 costs 3 * 3 * 100 = 900, which leaves 600 of the 1500, and adds 3 to a righteousness of
// 10. The purchase takes 50 minutes, so 950 means the harness starts the day at 1000. Members and
// choir must come through unchanged.
TEST(ChurchPurchase, BuyingOnStreetThreeScreenAndRecord) {
  GameHarness h;
  PlayerRecord& p = h.P();
  p.street = 3;
  p.righteousness = 10;
  p.members = 5;
  p.choir = 2;
  SetCash(p, 1500.0);
  h.link->TakeSent();
  h.link->Type("yGrace\ry ");

  h.Run([&] { BuyChurch(h.game, 1); });

  // Yellow directly followed by red marks a single-key answer, which is not echoed; the name is
  // echoed because it is read as a line.
  const std::string expected =
      kRed + kCls + "There is a church for sale here. Is it worth " + kYellow + "$900" + kRed +
      " to you? (Y/N)\r\n" + kYellow + kRed + "\r\n" +
      "OK, looks like you've bought yourself a church.\r\n" +
      "What would you like to name it? (60 chars)\r\n" + kYellow + "Grace\r\n" + kRed +
      "Grace ? (y/N) " + kYellow + kRed + "\r\n" + "OK, the " + kYellow + "Grace" + kRed +
      " Church is now in business.\r\n" +
      "For buying this church, your righteousness level went up\r\n" + kYellow + "3" + kRed +
      " points.\r\n" + "\r\n" + "Press any key to continue...\r\n";
  EXPECT_EQ(h.link->Sent(), expected);
  EXPECT_EQ(Cash(p), 600.0);
  EXPECT_EQ(p.righteousness, 13);
  EXPECT_EQ(p.churchStreet, 3);
  EXPECT_EQ(p.churchName.str(), "Grace");
  EXPECT_EQ(p.dailyTime, 950);
  EXPECT_EQ(p.members, 5);
  EXPECT_EQ(p.choir, 2);
}

// The price is the square of the street in hundreds, so street 57 gives 3249 * 100 = 324900.
// Matching on into the words after the number rules out cents or extra digits, and declining means
// no cash is needed.
TEST(ChurchPurchase, PriceShownForEachStreet) {
  const std::pair<int, const char*> cases[] = {{1, "$100 to you?"},
                                               {10, "$10000 to you?"},
                                               {57, "$324900 to you?"},
                                               {99, "$980100 to you?"}};
  for (const auto& [street, shown] : cases) {
    GameHarness h;
    h.P().street = static_cast<int16_t>(street);
    h.link->TakeSent();
    h.link->Type("n ");
    h.Run([&] { BuyChurch(h.game, 1); });
    EXPECT_TRUE(Contains(RenderText(h.link->Sent()), std::string("Is it worth ") + shown))
        << street;
  }
}

// Every refusal leaves the record as it was and costs no time.
TEST(ChurchPurchase, RefusalsCostNothing) {
  struct Case {
    const char* name;
    int street;
    int churchStreet;
    double cash;
    const char* keys;
    const char* lines;
  };
  // The x in the first case is passed over, as the price question takes only Y or N. The third
  // case is one cent below the 980100 asked. The last one fails on both counts and must still get
  // the street's refusal, because the church already owned is compared before the cash.
  const Case cases[] = {
      {"declined", 5, 0, 1e6, "xN ", "Oh, well...\r\n\r\nPress any key to continue...\r\n"},
      {"too poor", 4, 0, 1500.0, "Y ",
       "You don't have enough money!\r\n\r\nPress any key to continue...\r\n"},
      {"just short", 99, 0, 980099.99, "Y ", "You don't have enough money!\r\n"},
      {"higher church owned", 15, 20, 1e6, "Y ",
       "You take another look at this scum hole and decide\r\nyou don't want it!\r\n\r\n"},
      {"higher church, no money", 15, 20, 0.0, "y ", "scum hole"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameHarness h;
    PlayerRecord& p = h.P();
    p.street = static_cast<int16_t>(c.street);
    p.churchStreet = static_cast<int16_t>(c.churchStreet);
    p.churchName = ShortString<60>("Old Church");
    SetCash(p, c.cash);
    // This has to be a copy, since BuyChurch changes the record in place.
    const PlayerRecord before = p;
    h.link->TakeSent();
    h.link->Type(c.keys);
    h.Run([&] { BuyChurch(h.game, 1); });
    EXPECT_TRUE(Contains(h.link->Sent(), c.lines)) << h.link->Sent();
    // Without the naming prompt, the purchase itself was never entered.
    EXPECT_FALSE(Contains(h.link->Sent(), "name it"));
    EXPECT_EQ(p.dailyTime, before.dailyTime);
    // The stored bytes are compared because 980099.99 may be rounded when it is put into the
    // record.
    EXPECT_EQ(p.cash.Bytes(), before.cash.Bytes());
    EXPECT_EQ(p.churchStreet, before.churchStreet);
    EXPECT_EQ(p.churchName, before.churchName);
    EXPECT_EQ(p.righteousness, before.righteousness);
  }
}

// Only a church on a higher street blocks a purchase, so 20 over 20 goes through at the full
// 40000. Righteousness stops at 1000, where 990 + 30 would give 1020, but rises normally from the
// bottom: -1000 + 7 = -993.
TEST(ChurchPurchase, OwnChurchBoughtAgainAndRighteousnessCapped) {
  struct Case {
    int street;
    int churchStreet;
    int righteousness;
    int expectedRighteousness;
  };
  const Case cases[] = {
      {20, 20, 100, 120},  // the same street may be bought again, paid again
      {30, 0, 990, 1000},
      {20, 10, 1000, 1000},  // a lower church is given up for a higher one
      {7, 0, -1000, -993},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.street);
    GameHarness h;
    PlayerRecord& p = h.P();
    p.street = static_cast<int16_t>(c.street);
    p.churchStreet = static_cast<int16_t>(c.churchStreet);
    p.righteousness = static_cast<int16_t>(c.righteousness);
    // Enough for the dearest case, street 30 at 90000.
    SetCash(p, 100000.0);
    h.link->TakeSent();
    h.link->Type("YNew\rY ");
    h.Run([&] { BuyChurch(h.game, 1); });
    EXPECT_EQ(p.righteousness, c.expectedRighteousness);
    EXPECT_EQ(p.churchStreet, c.street);
    EXPECT_EQ(Cash(p), 100000.0 - c.street * c.street * 100.0);
    EXPECT_EQ(p.dailyTime, 950);
  }
}

// First is turned down by n and Second by x, giving two further prompts, and only then is the long
// name confirmed by Y. The name is cut to 60 characters when it is stored.
TEST(ChurchPurchase, NameAskedAgainAndCutToSixtyCharacters) {
  GameHarness h;
  PlayerRecord& p = h.P();
  p.street = 1;
  // Exactly the price of street 1: the purchase is refused only for less, so it goes through and
  // leaves 0.
  SetCash(p, 100.0);
  const std::string longName(70, 'L');
  h.link->TakeSent();
  // Any key but Y asks again, in the general edition a stray key included.
  h.link->Type("YFirst\rnSecond\rx" + longName + "\rY ");
  h.Run([&] { BuyChurch(h.game, 1); });
  const std::string sent = h.link->Sent();
  EXPECT_EQ(Count(sent, "OK, what then?"), 2);
  EXPECT_TRUE(Contains(sent, kRed + "First ? (y/N) " + kYellow + kRed + "OK, what then?\r\n" +
                                 kYellow + "Second\r\n"))
      << sent;
  EXPECT_EQ(p.churchName.str(), std::string(60, 'L'));
  EXPECT_EQ(Cash(p), 0.0);
  EXPECT_TRUE(Contains(sent, "OK, the " + kYellow + std::string(60, 'L') + kRed + " Church"));
}

// Enter alone gives an empty name, and a Y to the question is all that is needed to keep it. The
// old name is set first to show that it is overwritten.
TEST(ChurchPurchase, EmptyNameIsAccepted) {
  GameHarness h;
  h.P().street = 2;
  SetCash(h.P(), 1500.0);
  h.P().churchName = ShortString<60>("Was Here");
  h.link->TakeSent();
  h.link->Type("Y\rY ");
  h.Run([&] { BuyChurch(h.game, 1); });
  EXPECT_TRUE(h.P().churchName.empty());
  EXPECT_EQ(h.P().churchStreet, 2);
}

// The x is no answer here, so the question about Bad is put a second time; N then asks for another
// name. In the general edition the x would already have counted as a no.
TEST(ChurchPurchase, AdultEditionNamingPromptAndFirstQuestion) {
  GameHarness h(Edition::kAdult);
  h.P().street = 2;
  SetCash(h.P(), 1500.0);
  h.link->TakeSent();
  // The first question insists on Y or N; an N leads to "OK, what then?".
  h.link->Type("YBad\rxNGood\rY ");
  h.Run([&] { BuyChurch(h.game, 1); });
  const std::string sent = h.link->Sent();
  // The adult prompt ends without a line break, so the typed name follows on the same line.
  EXPECT_TRUE(Contains(sent, "What would you like to name it? (60 chars):" + kYellow + "Bad\r\n"))
      << sent;
  EXPECT_EQ(Count(sent, "Bad ? (y/N) "), 2);
  EXPECT_EQ(Count(sent, "OK, what then?"), 1);
  EXPECT_EQ(h.P().churchName.str(), "Good");
}

}  // namespace
}  // namespace pewq
