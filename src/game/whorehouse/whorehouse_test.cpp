/*
 * Checks the menu, the bar and the drinks by feeding scripted keys and comparing the screens sent,
 * then the player's money, minutes, righteousness and drink count. The helpers rebuild the screens
 * from text written out here, not taken from the game's own tables, so a changed word in the game
 * makes a test fail. The harness player starts with 1500 dollars and 1000 minutes, and many checks
 * count down from these. Draws are scripted with range and result, which fixes the outcome and
 * checks the range together.
 */
#include "game/whorehouse/whorehouse.h"

#include <string>
#include <vector>

#include "tests/support/harness.h"

namespace pewq::testing {
namespace {

// The text starts with the closing bracket, which keeps it in the red set after the yellow key
// letter.
std::string MenuLine(char key, std::string_view text) {
  return kRed + "[" + kYellow + std::string(1, key) + kRed + Ln(text);
}

std::string Menu() {
  return kCls + Ln("Welcome to the Heavenly Hostess House of Ill Repute") + Ln() +
         Ln("You can...") + MenuLine('A', "] Convert Whores to your religion") +
         MenuLine('B', "] Sabotage another evangelist") + MenuLine('C', "] Buy a drink") +
         MenuLine('X', "] Exit whorehouse");
}

// Ends in yellow because the game sets the colour for typed numbers before it reads; the echo of
// the choice follows directly.
std::string BarScreen(Edition edition = Edition::kGeneral) {
  const bool adult = edition == Edition::kAdult;
  std::string s = kCls + Ln("Welcome to the Grin -n- Bare it Bar......") +
                  Ln("You can buy the following drinks");
  const std::vector<std::string> lines = {
      "0.   Leave Bar",
      "1.   Water  $5",
      "2.   Screwdriver $10",
      "3.   Jack and Coke $15",
      adult ? "4.   Sex on the Beach $20" : "4.   Rum and Coke $20",
      adult ? "5.   Slippery Nipple $25" : "5.   Vodka $25",
      "6.   Bloody Mary $30",
      "7.   Long Island Ice Tea $35",
      "8.   Colorado Kool-aid $40",
      "9.   Martini...Shaken...not stirred $45",
      "10.  Coffee $50",
  };
  for (const std::string& line : lines) s += Ln(line);
  return s + Ln() + Ln() + "Please choose a drink or 0 to exit bar." + kYellow;
}

// Sent right after the order's echo when the cash falls short, with no screen clear in front of
// it.
const std::string kBroke =
    Ln("Sorry Bubba, You'll have to die of thirst.  You can't afford this!") + Ln() + Ln() +
    Ln("Press any key to continue....");

// --- Whorehouse menu -------------------------------------------------------

TEST(WhorehouseMenu, RefusesActivitiesWithoutTime) {
  struct Case {
    const char* key;
    int16_t minutes;
  };
  // Zero minutes is already too little. Small letters are included because the menu reads its keys
  // in upper case.
  for (const Case c : {Case{"A", 0}, Case{"B", 0}, Case{"C", 0}, Case{"a", -5}, Case{"c", -40}}) {
    GameHarness h;
    h.P().dailyTime = c.minutes;
    const std::string sent = Play(h, c.key, [&] { WhorehouseMenu(h.game, 1); });
    // A single menu: the call returned without opening a scene or painting again.
    EXPECT_EQ(sent, Menu()) << c.key << " at " << c.minutes;
    EXPECT_EQ(h.P().dailyTime, c.minutes);
  }
}

TEST(WhorehouseMenu, OtherKeysRepaintAndXLeaves) {
  GameHarness h;
  // Q and 7 each bring a fresh menu, and x, read as X, leaves from the third.
  EXPECT_EQ(Play(h, "Q7x", [&] { WhorehouseMenu(h.game, 1); }), Menu() + Menu() + Menu());
}

TEST(WhorehouseMenu, BarTripReturnsToTheMenu) {
  GameHarness h;
  h.P().dailyTime = 1;  // any time above zero lets the player in
  // C opens the bar, 0 with Enter leaves it, the space answers the key wait and X ends the menu.
  const std::string sent = Play(h, "C0\r X", [&] { WhorehouseMenu(h.game, 1); });
  EXPECT_EQ(sent, Menu() + BarScreen() + "0" + Ln() + kCls +
                      Ln("You get up and leave the bar....") + Ln() + Ln() +
                      Ln("Press any Key to continue.....") + Menu());
}

// --- The bar ---------------------------------------------------------------

TEST(BarMenu, OutOfRangeChoicesAreReadAgainSilentlyAndLettersLeave) {
  GameHarness h;
  // 11 and -1 are read again with no new prompt between the echoes. abc reads as 0, so it leaves
  // the bar.
  const std::string sent = Play(h, "11\r-1\rabc\r ", [&] { BarMenu(h.game, 1); });
  EXPECT_EQ(sent, BarScreen() + "11" + Ln() + "-1" + Ln() + "abc" + Ln() + kCls +
                      Ln("You get up and leave the bar....") + Ln() + Ln() +
                      Ln("Press any Key to continue....."));
  EXPECT_EQ(Cash(h.P()), 1500);
  EXPECT_EQ(h.P().dailyTime, 1000);
}

TEST(BarMenu, AdultEditionRenamesTwoDrinksAtTheSamePrices) {
  GameHarness h(Edition::kAdult);
  SetCash(h.P(), 25);
  // Choice 5 draws from 15 x 5 = 75 values; the 25 dollars are exactly its price.
  h.random.Expect(75, 0);
  const std::string sent = Play(h, "5\r ", [&] { BarMenu(h.game, 1); });
  // Only the bar screen is compared here. The text of a liquor does not depend on the edition and
  // has its own test below.
  EXPECT_EQ(sent.substr(0, BarScreen(Edition::kAdult).size()), BarScreen(Edition::kAdult));
  EXPECT_EQ(Cash(h.P()), 0);
}

// Every drink can be bought with exactly its price and is refused a cent
// below it; the refusal changes nothing and draws nothing.
TEST(BarMenu, PriceIsComparedExactlyInCash) {
  struct Case {
    const char* choice;
    double price;
    int drawRange;  // the draw made once the drink is served; 0 for none
  };
  // Choices 2 and 9 are the ends of the liquor range, with draws from 15 x 2 = 30 and 15 x 9 = 135
  // values. Water has 0 because its draw belongs to the blessing, which is declined here.
  for (const Case c :
       {Case{"1", 5, 0}, Case{"2", 10, 30}, Case{"9", 45, 135}, Case{"10", 50, 10}}) {
    {
      GameHarness h;
      // Half a dollar has an exact binary form, so the amount can be compared for equality after
      // the refusal.
      SetCash(h.P(), c.price - 0.5);
      const std::string sent = Play(h, std::string(c.choice) + "\r ", [&] { BarMenu(h.game, 1); });
      EXPECT_EQ(sent, BarScreen() + c.choice + Ln() + kBroke) << c.choice;
      EXPECT_EQ(Cash(h.P()), c.price - 0.5);
      EXPECT_EQ(h.P().dailyTime, 1000);
    }
    {
      // For liquor and coffee the N in the keys simply answers the closing key wait; for water it
      // turns down the blessing.
      GameHarness h;
      SetCash(h.P(), c.price);
      if (c.drawRange > 0) h.random.Expect(c.drawRange, 0);
      // Water: declined blessing, so it is served free.
      Play(h, std::string(c.choice) + "\rN ", [&] { BarMenu(h.game, 1); });
      EXPECT_EQ(Cash(h.P()), c.drawRange > 0 ? 0 : c.price) << c.choice;
      // The minutes differ, 25 for liquor and 10 for water and coffee, so the test asks only that
      // some were spent.
      EXPECT_LT(h.P().dailyTime, 1000);
    }
  }
}

TEST(DrinkWater, UnblessedCostsTenMinutesAndNoMoney) {
  GameHarness h;
  SetCash(h.P(), 5);
  h.P().righteousness = 7;
  // x and q are no answers and are skipped without an echo; the small n counts as N.
  const std::string sent = Play(h, "xqn ", [&] { DrinkWater(h.game, 1); });
  EXPECT_EQ(sent, kCls + Ln("The Bartender brings you a nice cool glass of water") +
                      Ln("Would you like to bless the water before you drink it?") +
                      Ln("Please enter Y or N") +
                      Ln("Ahhh....that hit the spot.  You suddenly feel the urge to preach.") +
                      Ln() + Ln() + Ln("Please Press any key to continue...."));
  EXPECT_EQ(Cash(h.P()), 5);
  EXPECT_EQ(h.P().dailyTime, 990);
  EXPECT_EQ(h.P().righteousness, 7);
  // Reseeding goes with the draw, and turning down the blessing makes none.
  EXPECT_EQ(h.random.reseeds, 0);
}

TEST(DrinkWater, MildBlessingByEdition) {
  struct Case {
    Edition edition;
    int16_t righteousness;
    int roll;
    int16_t after;
    int16_t minutes;
  };
  // Righteousness rises by the roll: 980 + 49 = 1029 stops at 1000, and -300 + 30 gives -270. 49
  // is the highest roll that stays mild. The adult blessing takes 100 minutes instead of 10, hence
  // 900.
  for (const Case c :
       {Case{Edition::kGeneral, 10, 0, 10, 990}, Case{Edition::kGeneral, 980, 49, 1000, 990},
        Case{Edition::kAdult, -300, 30, -270, 900}}) {
    GameHarness h(c.edition);
    h.P().righteousness = c.righteousness;
    h.random.Expect(100, c.roll);
    const std::string sent = Play(h, "Y ", [&] { DrinkWater(h.game, 1); });
    EXPECT_NE(sent.find(kCls + Ln("Blessing the water didn't do much good.") +
                        Ln("You do feel a little more righteous..and your thirst is gone.") + Ln() +
                        Ln() + Ln("Please press any key to continue....")),
              std::string::npos);
    EXPECT_EQ(h.P().righteousness, c.after);
    EXPECT_EQ(h.P().dailyTime, c.minutes);
    EXPECT_EQ(Cash(h.P()), 1495);
    EXPECT_EQ(h.random.reseeds, 1);
  }
}

// Rolls above 50 (and 50 itself) send the player to preach; declining there
// still leaves the water paid for and blessed.
TEST(DrinkWater, CallingLeadsIntoThePreachingScene) {
  struct Case {
    Edition edition;
    int roll;
    int16_t minutes;
  };
  // 50 is the lowest roll that counts as a calling and 99 the highest of the hundred.
  for (const Case c : {Case{Edition::kGeneral, 80, 990}, Case{Edition::kGeneral, 50, 990},
                       Case{Edition::kAdult, 99, 900}}) {
    GameHarness h(c.edition);
    // 950 plus even the smallest of these rolls, 50, reaches 1000, so one expected value fits all
    // three cases.
    h.P().righteousness = 950;
    h.random.Expect(100, c.roll);
    // Y blesses the water, the space closes the calling text and N turns down the preaching.
    const std::string sent = Play(h, "Y N", [&] { DrinkWater(h.game, 1); });
    const std::string calling =
        kCls + Ln("You look outside the window and notice the clouds open up.") +
        Ln("Then sun beams in and focuses right on you.") +
        Ln("You suddenly feel very righteous and decide you need to ") +
        Ln("convert some whores to your religion.") +
        Ln("Determined...you get up to do just that.") + Ln() + Ln() +
        Ln("Press any key to continue.....") + kCls +
        Ln("You swagger into the Bashful Bandit whorehouse...ready to preach.");
    // The output has to contain the calling and the preaching scene's first line back to back,
    // which shows that nothing is asked in between.
    EXPECT_NE(sent.find(calling), std::string::npos) << c.roll;
    EXPECT_EQ(sent.substr(sent.size() - Ln("Continue to preach?  <Y/N>").size()),
              Ln("Continue to preach?  <Y/N>"));
    EXPECT_EQ(h.P().righteousness, 1000);
    EXPECT_EQ(h.P().dailyTime, c.minutes);
    EXPECT_EQ(Cash(h.P()), 1495);
  }
}

TEST(DrinkLiquor, TakesPriceTimeAndADrawOfRighteousness) {
  struct Case {
    int choice;
    int16_t righteousness;
    int roll;
    int16_t after;
  };
  // The draw range is 15 x choice; the scripted random checks it.
  for (const Case c : {Case{2, 100, 29, 71}, Case{5, 0, 0, 0}, Case{9, -990, 134, -1000},
                       Case{8, -1000, 119, -1000}}) {
    // 100 - 29 = 71, while -990 - 134 and -1000 - 119 both stop at -1000. A roll of 0 costs no
    // righteousness, though price and time are still taken.
    GameHarness h;
    SetCash(h.P(), 100);
    h.P().righteousness = c.righteousness;
    h.P().drinks = 2;
    h.random.Expect(15 * c.choice, c.roll);
    const std::string sent = Play(h, " ", [&] { DrinkLiquor(h.game, 1, c.choice); });
    EXPECT_EQ(sent, kCls + Ln("You snicker to yourself as you take a drink of the devil's brew.") +
                        Ln("You know no one will recognize you.") +
                        Ln("You start to feel a little different.......") +
                        Ln("You shrug off the feeling as there seems to be no IMMEDIATE effect.") +
                        Ln() + Ln() + Ln("Please press a key to continue"));
    EXPECT_EQ(Cash(h.P()), 100 - 5 * c.choice);
    EXPECT_EQ(h.P().dailyTime, 975);
    EXPECT_EQ(h.P().righteousness, c.after) << c.choice;
    // One more than the 2 set above, whichever drink it was.
    EXPECT_EQ(h.P().drinks, 3);
    EXPECT_EQ(h.random.reseeds, 1);
  }
}

TEST(DrinkCoffee, SobersUpWithoutGoingBelowZero) {
  struct Case {
    Edition edition;
    int16_t drinks;
    int roll;
    int16_t after;
  };
  // 3 - 7 would be -4 and becomes 0; 10 - 9 leaves 1, the largest reduction one cup can make; a
  // roll of 0 leaves the 5 as it was.
  for (const Case c : {Case{Edition::kGeneral, 3, 7, 0}, Case{Edition::kGeneral, 10, 9, 1},
                       Case{Edition::kAdult, 5, 0, 5}}) {
    GameHarness h(c.edition);
    SetCash(h.P(), 50);
    h.P().drinks = c.drinks;
    h.random.Expect(10, c.roll);
    const std::string sent = Play(h, " ", [&] { DrinkCoffee(h.game, 1); });
    const char* second = c.edition == Edition::kAdult
                             ? "You wonder what the hell you're doing in a whorehouse."
                             : "You wonder what the heck you're doing in a whorehouse.";
    EXPECT_EQ(sent, kCls + Ln("You sit down to have a hot cup of coffee.") + Ln(second) +
                        Ln("As you drink the coffee, you start to feel different.") +
                        Ln("Whatever is different seems to not have any IMMEDIATE effect on you.") +
                        Ln("You drink the last few drops in your cup.  You stand up and leave.") +
                        Ln() + Ln() + Ln("Please press a key to continue....."));
    EXPECT_EQ(h.P().drinks, c.after);
    EXPECT_EQ(Cash(h.P()), 0);
    EXPECT_EQ(h.P().dailyTime, 990);
  }
}

// The bar never looks at the clock: a drink may take the day below zero.
TEST(DrinkLiquor, MayTakeTheDayBelowZero) {
  GameHarness h;
  // Less than the 25 minutes a liquor takes, so 10 - 25 = -15 goes into the record as it is.
  h.P().dailyTime = 10;
  h.random.Expect(30, 3);
  Play(h, " ", [&] { DrinkLiquor(h.game, 1, 2); });
  EXPECT_EQ(h.P().dailyTime, -15);
}

}  // namespace
}  // namespace pewq::testing
