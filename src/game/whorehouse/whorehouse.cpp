/*
 * Runs the whorehouse menu and the bar behind it. The menu sends the player to one scene per
 * accepted key and repaints when the scene returns, until X is pressed or an activity is chosen
 * with no time left. The bar takes one order and hands it to a drink function, which tests the
 * cash before it changes time, money, righteousness or drink count. These changes go straight into
 * the player's record, which is how one scene's effects reach the next.
 */
#include "game/whorehouse/whorehouse.h"

#include <string>

#include "game/colors.h"
#include "game/town_text.h"

namespace pewq {

using whorehouse::ValidPlayerNo;

namespace {

// Drinks 2..9 are liquor; their price comes from the choice number, never
// from this list. The adult edition renames two of them, same prices.
constexpr const char* kDrinkLines[] = {
    "0.   Leave Bar",
    "1.   Water  $5",
    "2.   Screwdriver $10",
    "3.   Jack and Coke $15",
    "4.   Rum and Coke $20",
    "5.   Vodka $25",
    "6.   Bloody Mary $30",
    "7.   Long Island Ice Tea $35",
    "8.   Colorado Kool-aid $40",
    "9.   Martini...Shaken...not stirred $45",
    "10.  Coffee $50",
};
// BarMenu puts these two in place of entries 4 and 5. The dollars in them are only text and must
// agree with 5 x choice, here 20 and 25.
constexpr const char* kAdultDrink4 = "4.   Sex on the Beach $20";
constexpr const char* kAdultDrink5 = "5.   Slippery Nipple $25";

constexpr double kWaterPrice = 5;
constexpr double kCoffeePrice = 50;

// The bar's answer to an empty wallet. True when the player cannot pay.
bool CannotAfford(Game& game, const PlayerRecord& p, double price) {
  // Cash equal to the price passes. Nothing is deducted here; the callers do that.
  if (Cash(p) >= price) return false;
  game.WriteLn("Sorry Bubba, You'll have to die of thirst.  You can't afford this!");
  game.WriteLn();
  game.WriteLn();
  game.WriteLn("Press any key to continue....");
  game.Key();
  return true;
}

// There is no floor at zero: 10 minutes less 25 leaves -15, which the menu's next activity check
// takes as out of time.
void SpendTime(PlayerRecord& p, int minutes) { p.dailyTime = Wrap16(p.dailyTime - minutes); }

}  // namespace

void WhorehouseMenu(Game& game, int playerNo) {
  if (!ValidPlayerNo(playerNo)) return;
  for (;;) {
    game.output.DoorClearScreen();
    game.WriteLn("Welcome to the Heavenly Hostess House of Ill Repute");
    game.WriteLn();
    game.WriteLn("You can...");
    MenuLine(game, "[", "A", "] Convert Whores to your religion");
    MenuLine(game, "[", "B", "] Sabotage another evangelist");
    MenuLine(game, "[", "C", "] Buy a drink");
    MenuLine(game, "[", "X", "] Exit whorehouse");
    const uint8_t key = game.KeyUpper();
    if (key == 'X') return;
    // Other keys repaint before the clock is looked at, so they do not end the visit even when
    // time has run out.
    if (key != 'A' && key != 'B' && key != 'C') continue;
    // Out of time: straight back to the street, which ends the day.
    if (game.Player(playerNo).dailyTime <= 0) return;
    // key keeps its value, so just one of the three scenes runs per round; the time is tested
    // afresh at the next choice.
    if (key == 'A') ConvertWhores(game, playerNo);
    if (key == 'B') ChooseSabotageVictim(game, playerNo);
    if (key == 'C') BarMenu(game, playerNo);
  }
}

void BarMenu(Game& game, int playerNo) {
  game.output.DoorClearScreen();
  game.WriteLn("Welcome to the Grin -n- Bare it Bar......");
  game.WriteLn("You can buy the following drinks");
  for (int i = 0; i <= 10; ++i) {
    const char* line = kDrinkLines[i];
    if (game.adult() && i == 4) line = kAdultDrink4;
    if (game.adult() && i == 5) line = kAdultDrink5;
    game.WriteLn(line);
  }
  game.WriteLn();
  game.WriteLn();
  game.Write("Please choose a drink or 0 to exit bar.");
  game.Color(kValue);
  // A number outside 0..10 is read again without a message or a new prompt.
  int choice = game.input.DoorReadInt();
  while (choice < 0 || choice > 10) choice = game.input.DoorReadInt();

  if (choice == 0) {
    game.output.DoorClearScreen();
    game.WriteLn("You get up and leave the bar....");
    game.WriteLn();
    game.WriteLn();
    game.WriteLn("Press any Key to continue.....");
    game.Key();
  } else if (choice == 1) {
    DrinkWater(game, playerNo);
  } else if (choice == 10) {
    DrinkCoffee(game, playerNo);
  } else {
    DrinkLiquor(game, playerNo, choice);
  }
}

void DrinkWater(Game& game, int playerNo) {
  PlayerRecord& p = game.Player(playerNo);
  if (CannotAfford(game, p, kWaterPrice)) return;
  game.output.DoorClearScreen();
  game.WriteLn("The Bartender brings you a nice cool glass of water");
  game.WriteLn("Would you like to bless the water before you drink it?");
  game.WriteLn("Please enter Y or N");
  if (ReadYesNo(game) == 'N') {
    // Unblessed water is on the house, though the price had to be in hand.
    game.WriteLn("Ahhh....that hit the spot.  You suddenly feel the urge to preach.");
    game.WriteLn();
    game.WriteLn();
    game.WriteLn("Please Press any key to continue....");
    game.Key();
    // Declining the blessing costs time only: no draw is made and righteousness stays as it was.
    SpendTime(p, 10);
    return;
  }

  game.output.DoorClearScreen();
  // r serves twice: it picks the outcome and is the amount handed to RaiseRighteousness, so a
  // calling is worth at least 50 before the cap.
  const int r = game.ReseedAndDraw(100);
  const int blessingMinutes = game.adult() ? 100 : 10;
  // A roll of exactly 50 counts as a calling, so the two outcomes split the
  // hundred rolls evenly.
  const bool calling = r >= 50;
  if (calling) {
    game.WriteLn("You look outside the window and notice the clouds open up.");
    game.WriteLn("Then sun beams in and focuses right on you.");
    game.WriteLn("You suddenly feel very righteous and decide you need to ");
    game.WriteLn("convert some whores to your religion.");
    game.WriteLn("Determined...you get up to do just that.");
  } else {
    game.WriteLn("Blessing the water didn't do much good.");
    game.WriteLn("You do feel a little more righteous..and your thirst is gone.");
  }
  game.WriteLn();
  game.WriteLn();
  game.WriteLn(calling ? "Press any key to continue....." : "Please press any key to continue....");
  game.Key();
  // Either way the blessing takes its time and the water is paid for.
  SpendTime(p, blessingMinutes);
  p.righteousness = RaiseRighteousness(p.righteousness, r);
  SetCash(p, Cash(p) - kWaterPrice);
  // Comes last, so that time, righteousness and payment are already settled whatever happens in
  // the preaching scene.
  if (calling) ConvertWhores(game, playerNo);
}

void DrinkLiquor(Game& game, int playerNo, int choice) {
  // Water and coffee have their own rules, so 1 and 10 are refused like other numbers off the
  // liquor lines, before the record is touched.
  if (choice < 2 || choice > 9) return;
  PlayerRecord& p = game.Player(playerNo);
  const double price = 5.0 * choice;
  if (CannotAfford(game, p, price)) return;
  SetCash(p, Cash(p) - price);
  SpendTime(p, 25);
  // The range grows with the price: choice 2 draws 0..29, choice 9 draws 0..134.
  const int s = game.ReseedAndDraw(15 * choice);
  p.righteousness = LowerRighteousness(p.righteousness, s);
  // A drink counts as 1 whatever its price; coffee takes the count down again.
  p.drinks = Wrap16(p.drinks + 1);

  game.output.DoorClearScreen();
  game.WriteLn("You snicker to yourself as you take a drink of the devil's brew.");
  game.WriteLn("You know no one will recognize you.");
  game.WriteLn("You start to feel a little different.......");
  game.WriteLn("You shrug off the feeling as there seems to be no IMMEDIATE effect.");
  game.WriteLn();
  game.WriteLn();
  game.WriteLn("Please press a key to continue");
  game.Key();
}

void DrinkCoffee(Game& game, int playerNo) {
  PlayerRecord& p = game.Player(playerNo);
  if (CannotAfford(game, p, kCoffeePrice)) return;
  SetCash(p, Cash(p) - kCoffeePrice);
  SpendTime(p, 10);
  const int s = game.ReseedAndDraw(10);
  // s is 0..9, so one cup may undo nothing or up to nine drinks: 10 - 9 leaves 1, while 3 - 7 = -4
  // is set to 0 by the next line.
  p.drinks = Wrap16(p.drinks - s);
  if (p.drinks < 0) p.drinks = 0;

  game.output.DoorClearScreen();
  game.WriteLn("You sit down to have a hot cup of coffee.");
  game.WriteLn(game.adult() ? "You wonder what the hell you're doing in a whorehouse."
                            : "You wonder what the heck you're doing in a whorehouse.");
  game.WriteLn("As you drink the coffee, you start to feel different.");
  game.WriteLn("Whatever is different seems to not have any IMMEDIATE effect on you.");
  game.WriteLn("You drink the last few drops in your cup.  You stand up and leave.");
  game.WriteLn();
  game.WriteLn();
  game.WriteLn("Please press a key to continue.....");
  game.Key();
}

}  // namespace pewq
