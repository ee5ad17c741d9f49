/*
 * Drives the sermon with typed keys and preset draws, comparing the exact text sent, colour codes
 * included, and the record left behind. The rolls sit on the edges of the three outcomes (0 and
 * 13, 14 and 66, 67 and 99), so a shifted threshold makes a test fail. The expected screens are
 * built from a shared preamble and gunfire passage, to which a test adds its own scene. One table
 * covers how the edition, church, choir and limits change a conversion.
 */
#include <string>

#include "game/whorehouse/whorehouse.h"
#include "tests/support/harness.h"

namespace pewq::testing {
namespace {

// Ends at the question itself, since the answer typed by the caller is not echoed.
const std::string kPreamble =
    kCls + Ln("You swagger into the Bashful Bandit whorehouse...ready to preach.") +
    Ln("You look around and see ten whores in lingerie and off in the corner") +
    Ln("you see Guido their pimp.  Guido scowls at you.") +
    Ln("You know you have nothing to fear preaching at the Bashful Bandit") +
    Ln("because GAWD is on your side.") + Ln() + Ln() +
    Ln("Yet, you do feel a little bit of fear.....") + Ln() + Ln("Continue to preach?  <Y/N>");

// The last sequence is spelled out because leaving the blinking red takes a reset (the leading 0)
// before bright yellow, which an ordinary change to yellow does not need.
std::string Gunfire() {
  return kCls + Ln("Guido just opened a violin case and pulled out a sub machine gun.") +
         Ln("He points the weapon at you and pulls the trigger.") + "You hear...." + kBlinkRed +
         Ln("RAT TAT TAT RAT TAT TAT.....") + "\x1b[0;1;33m";  // yellow, and the blinking off
}

TEST(ConvertWhores, BackingOutChangesNothing) {
  GameHarness h;
  const PlayerRecord before = h.P();
  // The stray q and 1 must be skipped without a new prompt, and the lower-case n must count as N.
  const std::string sent = Play(h, "q1n", [&] { ConvertWhores(h.game, 1); });
  EXPECT_EQ(sent, kPreamble);
  EXPECT_EQ(h.P().dailyTime, before.dailyTime);
  // Zero reseeds shows that the refusal came before any draw.
  EXPECT_EQ(h.random.reseeds, 0);
}

// Fills the fields with values unlike the reset ones, so that a field the reset forgets keeps its
// old value and fails the checks below.
TEST(ConvertWhores, DeathResetsAllButNamesAndDrinks) {
  GameHarness h;
  PlayerRecord& p = h.P();
  SetCash(p, 250000);
  p.street = 40;
  p.churchStreet = 40;
  p.churchName.Assign("First Church of the Holy Wallet");
  p.members = 300;
  p.radioHours = 4;
  p.tvHours = 2;
  p.bestItem = 7;
  p.scandals = 12;
  p.choir = 20;
  p.righteousness = -400;
  p.serviceMood = 3;
  p.reserved = 9;
  p.drinks = 6;
  const PlayerRecord before = p;
  h.random.Expect(100, 13);  // the last roll that kills
  // The y confirms the sermon and the space answers the key wait that closes the death screen.
  const std::string sent = Play(h, "y ", [&] { ConvertWhores(h.game, 1); });

  // The first kYellow comes from ConvertWhores, sent after the answer and before the gunfire
  // clears the screen.
  EXPECT_EQ(sent, kPreamble + kYellow + Gunfire() +
                      Ln("You open your eyes and see a white tunnel...you feel yourself") +
                      Ln("being pulled towards it.  You feel peaceful.") +
                      Ln("Suddenly you hear a booming voice....") + kBlue +
                      Ln("The voice says, \"You idiot...everyone knows you can't preach") +
                      Ln("at the Bashful Bandit and live.  I ought to send you to hell") +
                      Ln("for being so stupid.\"  The voice pauses.....\"Nah\", it says,") +
                      Ln("I'll just send you back to earth.  You'll have to start all") +
                      Ln("over again tomorrow.  You've lost your church; and all your") +
                      Ln("earthly possesions.  I will loan you $1500 to start.  Next") +
                      Ln("time don't be so stupid!") + Ln() + Ln() + kYellow +
                      Ln("The voice fades...the tunnel fades...you're alive!") +
                      Ln("Too bad you're out of time.....see ya tomorrow!") + Ln() + Ln() +
                      Ln("Press any key to continue...."));
  EXPECT_EQ(h.random.reseeds, 1);

  EXPECT_EQ(Cash(p), 1500);
  // Checks the stored form as well as the amount, because Cash alone would not show a change in
  // the bytes that go into the record.
  EXPECT_EQ(p.cash.Bytes(), (std::array<uint8_t, 6>{0x8B, 0, 0, 0, 0x80, 0x3B}));
  EXPECT_EQ(p.street, 1);
  EXPECT_EQ(p.churchStreet, 0);
  EXPECT_EQ(p.churchName.str(), std::string(30, ' '));
  for (int16_t field : {p.members, p.radioHours, p.tvHours, p.bestItem, p.scandals, p.choir,
                        p.righteousness, p.dailyTime, p.serviceMood, p.reserved}) {
    EXPECT_EQ(field, 0);
  }
  EXPECT_EQ(p.realName, before.realName);
  EXPECT_EQ(p.handle, before.handle);
  EXPECT_EQ(p.drinks, 6);
}

// After a death the menu refuses to go on: the day is over.
TEST(ConvertWhores, DeathFromTheMenuLeavesTheWhorehouse) {
  // Goes through the menu rather than calling the sermon directly: A picks it, Y confirms it, and
  // the space closes the death screen.
  GameHarness h;
  h.random.Expect(100, 0);
  Play(h, "AY A", [&] { WhorehouseMenu(h.game, 1); });
  // Still exactly zero, so no later conversion or flight has taken its 75 or 90 minutes.
  EXPECT_EQ(h.P().dailyTime, 0);
}

TEST(ConvertWhores, ConversionScreenInAChurch) {
  GameHarness h;
  h.P().churchStreet = 12;
  // The lowest roll that converts, one above the last that kills.
  h.random.Expect(100, 14);
  const std::string sent = Play(h, "Y ", [&] { ConvertWhores(h.game, 1); });
  // With a church the key prompt follows "goes up." directly; none of the lines about lacking one
  // may appear in between.
  EXPECT_EQ(sent, kPreamble + kYellow + kCls + kRed + Ln("PRAISE THE LORD!") + kYellow +
                      "You just converted " + kRed + "10" + kYellow +
                      Ln(" whores to your congregation") +
                      Ln("That is assuming of course you have room for them") +
                      Ln("You look at Guido and notice he has tears in his eyes.") +
                      Ln("The sun breaks through some clouds and you feel the glory") +
                      Ln("of God on you.  For converting these lost souls your") + kRed +
                      "righteousness level " + kYellow + Ln("goes up.") +
                      Ln("Press any key to continue ....."));
}

TEST(ConvertWhores, ConversionWithoutAChurchSaysSo) {
  GameHarness h;
  h.P().righteousness = 100;
  h.random.Expect(100, 66);  // the last roll that converts
  const std::string sent = Play(h, "Y ", [&] { ConvertWhores(h.game, 1); });
  const std::string noChurch =
      Ln("goes up.") +
      Ln("To bad you don't have a church...you don't have any place for the whores") + "Your " +
      kRed + "righteousness level " + kYellow + "goes up " + kRed + "25" + kYellow + Ln(" points") +
      Ln("Press any key to continue .....");
  // Guards the subtraction below: the sizes are unsigned, so a shorter output would wrap round to
  // a huge offset. The assertion stops the test first.
  ASSERT_GE(sent.size(), noChurch.size());
  // Only the tail is compared, as the start of the screen is covered by the test above.
  EXPECT_EQ(sent.substr(sent.size() - noChurch.size()), noChurch);
  // Ten converts join, but the limit is 10 x (0 + 0), so nobody stays.
  EXPECT_EQ(h.P().members, 0);
  // 100 + 25 for the missing church + 50 for the conversion.
  EXPECT_EQ(h.P().righteousness, 175);
  EXPECT_EQ(h.P().dailyTime, 925);
}

// Each row gives the record before the sermon and the three values expected after it; the cash is
// checked to stay put in every row.
TEST(ConvertWhores, ConversionEffects) {
  struct Case {
    const char* name;
    Edition edition;
    int16_t churchStreet, choir, members, righteousness, minutes;
    int16_t membersAfter, righteousnessAfter, minutesAfter;
  };
  // Two rows cross a limit through both gains: 960 + 25 + 50 would be 1035 and is held to 1000,
  // while the adult -950 - 25 - 50 would be -1025 and is held to -1000. The row starting at 980
  // reaches the upper limit with the 50 alone.
  const Case cases[] = {
      {"room to spare", Edition::kGeneral, 12, 5, 100, 0, 1000, 110, 50, 925},
      {"held to ten per street and singer", Edition::kGeneral, 12, 5, 165, 0, 1000, 170, 50, 925},
      {"no church, nobody", Edition::kGeneral, 0, 0, 0, 0, 1000, 0, 75, 925},
      {"no church near the cap", Edition::kGeneral, 0, 0, 0, 960, 1000, 0, 1000, 925},
      {"capped at a thousand", Edition::kGeneral, 12, 0, 0, 980, 1000, 10, 1000, 925},
      {"sinner still gains", Edition::kGeneral, 12, 0, 0, -200, 1000, 10, -150, 925},
      {"no time check", Edition::kGeneral, 12, 0, 0, 0, 40, 10, 50, -35},
      {"adult sinner sinks", Edition::kAdult, 12, 0, 0, -200, 1000, 10, -250, 925},
      {"adult zero stays", Edition::kAdult, 0, 0, 0, 0, 1000, 0, 0, 925},
      {"adult saint rises", Edition::kAdult, 12, 0, 0, 300, 1000, 10, 350, 925},
      {"adult no church floors", Edition::kAdult, 0, 0, 0, -950, 1000, 0, -1000, 925},
  };
  for (const Case& c : cases) {
    // A new harness per row, because the edition is fixed when it is built and no row may inherit
    // another's record.
    GameHarness h(c.edition);
    PlayerRecord& p = h.P();
    p.churchStreet = c.churchStreet;
    p.choir = c.choir;
    p.members = c.members;
    p.righteousness = c.righteousness;
    p.dailyTime = c.minutes;
    // Well inside 14 to 66, so every row converts.
    h.random.Expect(100, 40);
    Play(h, "Y ", [&] { ConvertWhores(h.game, 1); });
    EXPECT_EQ(p.members, c.membersAfter) << c.name;
    EXPECT_EQ(p.righteousness, c.righteousnessAfter) << c.name;
    EXPECT_EQ(p.dailyTime, c.minutesAfter) << c.name;
    // The harness's starting cash, which a conversion must neither add to nor spend.
    EXPECT_EQ(Cash(p), 1500) << c.name;
  }
}

TEST(ConvertWhores, FlightCostsNinetyMinutesOnly) {
  // The lowest and the highest roll that end in flight.
  for (int roll : {67, 99}) {
    GameHarness h;
    h.P().dailyTime = 40;
    h.P().members = 20;
    h.P().churchStreet = 5;
    h.random.Expect(100, roll);
    const std::string sent = Play(h, "Y ", [&] { ConvertWhores(h.game, 1); });
    EXPECT_EQ(sent, kPreamble + kYellow + Gunfire() +
                        Ln("You run for your life.....bullets are whizzing by your ears") +
                        Ln("You manage to escape...but your mission failed.") +
                        Ln("Oh well you can always try again later.") + Ln() + Ln() +
                        Ln("Press any key to continue......"));
    // 40 - 90: the full price is taken even when less time is left.
    EXPECT_EQ(h.P().dailyTime, -50);
    // Twenty members on street 5 would have become 30 in a conversion, so an unchanged count shows
    // that no convert joined.
    EXPECT_EQ(h.P().members, 20);
    EXPECT_EQ(h.P().righteousness, 0);
  }
}

}  // namespace
}  // namespace pewq::testing
