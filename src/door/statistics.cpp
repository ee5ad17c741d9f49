// The caller's own figures (street menu B) and spying on a rival (G).
#include <string>

#include "door/colors.h"
#include "door/game.h"
#include "door/town_text.h"
#include "state/records.h"

namespace pewq {

namespace {

// The page breaks of the spy list fall after these slot numbers, whatever
// the count of rivals listed before them.
bool IsSpyPageBreakSlot(int slot) { return slot == 20 || slot == 40; }

// Rivals are told apart by their handle, as the roster marks free slots.
bool IsRival(Game& game, int slot, int playerNo) {
  // The range is tested first, so Player() is not asked for a slot outside 1..kMaxPlayers. That
  // lets SpyOnPlayer pass in whatever number was typed.
  return slot >= 1 && slot <= kMaxPlayers && slot != playerNo &&
         !(game.Player(slot).handle == BlankName());
}

// Checks the range only. The number may still be the player's own or a free slot's, which
// SpyOnPlayer's closing loop turns down.
int16_t ReadSpyNumber(Game& game) {
  for (;;) {
    game.Write("Enter the # of the Evangelist you want to spy on: ");
    const int16_t n = game.door.DoorReadInt();
    if (n >= 1 && n <= kMaxPlayers) return n;
  }
}

// Only draws the page. It ends on "Press any key..." without reading one: SpyOnPlayer posts its
// message and charges the time first, then waits for the key.
void ShowSpyReport(Game& game, const PlayerRecord& t) {
  game.door.DoorClearScreen();
  game.Color(kText);
  Written(game, "The Right Reverend ");
  game.Color(kValue);
  if (t.churchStreet < 1) {
    game.Write(t.handle.view());
    game.Color(kText);
    game.Write(" has no church.");
  } else {
    game.WriteLn(t.handle.view());
    game.Color(kText);
    game.Write(" is pastor of the ");
    game.Color(kValue);
    Written(game, t.churchName.view());
    game.Color(kText);
    game.WriteLn(" Church");
    WrittenLn(game, "at " + std::to_string(t.churchStreet) + LastDigitSuffix(t.churchStreet) +
                        " and Shaz Blvd.");
  }
  // Ends the "has no church." line, which was written without a line end; after a church address
  // it leaves a blank line instead.
  game.WriteLn();
  Written(game, "Cash on hand $");
  game.Color(kValue);
  WrittenLn(game, WholeDollars(Cash(t), 4));
  game.Color(kText);
  FigureLine(game, "Involved in ", std::to_string(t.scandals), " sex scandals");
  Written(game, "Righteousness Level ");
  game.Color(kValue);
  WrittenLn(game, std::to_string(t.righteousness));
  game.Color(kText);
  FigureLine(game, "Congregation has ", std::to_string(t.members), " members.");
  game.WriteLn();
  game.WriteLn("Press any key...");
}

}  // namespace

// Draws the page straight from the player's record, waits for a key and then charges for the look.
// The record is held by reference, so the charge lands in game.state, which RunDoor saves at the
// end of the visit.
void ShowStatistics(Game& game, int playerNo) {
  PlayerRecord& p = game.Player(playerNo);
  game.Color(kText);
  game.door.DoorClearScreen();
  Written(game, "You are ");
  game.Color(kValue);
  game.WriteLn(p.handle.view());
  game.Color(kText);
  game.WriteLn();

  if (p.churchStreet != 0) {
    Written(game, "You have a church at ");
    game.Color(kValue);
    WrittenLn(game, std::to_string(p.churchStreet) + LastDigitSuffix(p.churchStreet) +
                        " and Shaz Blvd.");
  } else {
    game.WriteLn("You have no church.");
  }
  game.Color(kText);
  FigureLine(game, "Your congregation contains ", std::to_string(p.members), " members.");
  FigureLine(game, "You have ", std::to_string(p.radioHours), " hours of radio time.");
  FigureLine(game, "You have ", std::to_string(p.tvHours), " hours of TV time. ");
  FigureLine(game, "There are ", std::to_string(p.choir), " singers in your choir.");
  FigureLine(game, "You have $", WholeDollars(Cash(p), 2), ".");
  if (p.churchStreet > 0) FigureLine(game, "Church name is ", p.churchName.view(), ".");
  FigureLine(game, "Your righteousness level is ", std::to_string(p.righteousness), ".");
  FigureLine(game, "According to gossip, you are involved in ", std::to_string(p.scandals),
             game.adult() ? " sex scandals." : " scandals.");
  if (p.bestItem < 1) {
    game.WriteLn("You are carrying nothing.");
  } else {
    // Owning item n means owning 1..n, so a count past the table (a damaged
    // record) still has the last item as its best.
    const int item = p.bestItem > 10 ? 10 : p.bestItem;
    FigureLine(game, "Your best inventory item is a ", game.shopItemNames[item], ".");
  }
  game.Color(kText);
  if (p.drinks > 0) {
    game.Write("You have had ");
    game.Color(kValue);
    Written(game, std::to_string(p.drinks));
    game.Color(kText);
    game.WriteLn(" drinks.");
  } else {
    game.WriteLn("You are sober.");
  }
  game.WriteLn();
  game.WriteLn("Press any key to continue...");
  game.Key();
  // Looking at one's own figures costs 3 of dailyTime, a quarter of the 12 that spying costs.
  // RunDoor turns away a player who arrives with less than 5.
  p.dailyTime = Wrap16(p.dailyTime - 3);
}

// Lists the rivals, settles on one number, shows that rival's report and leaves the rival a
// message. The number can come from a page prompt or from the question after the list; either way
// it must pass IsRival before a record is shown.
void SpyOnPlayer(Game& game, int playerNo) {
  RefreshOtherPlayers(game, playerNo);
  game.door.DoorClearScreen();
  bool chosen = false;
  int listed = 0;
  int16_t n = 0;
  game.Color(kText);
  game.WriteLn("Which player would you like to spy on?");
  game.WriteLn();

  for (int j = 1; j <= kMaxPlayers; ++j) {
    if (!IsRival(game, j, playerNo)) continue;
    ++listed;
    // The slot number itself is printed, not a running count, so the list may have gaps: with
    // rivals in slots 2 and 5 it reads 2) and 5). What the player types can then be used as the
    // slot directly.
    WrittenLn(game, std::to_string(j) + ") " + game.Player(j).handle.str());
    // Only the adult edition pages the list; the general one writes it whole.
    if (!game.adult() || !IsSpyPageBreakSlot(j)) continue;
    uint8_t answer = 0;
    do {
      game.WriteLn("More [Y/N]");
      answer = game.KeyUpper();
    } while (answer != 'Y' && answer != 'N');
    if (answer == 'N') {
      n = ReadSpyNumber(game);
      chosen = true;
    }
    game.door.DoorClearScreen();
  }

  // Must come before any number is asked for: with no rivals, no answer could satisfy the IsRival
  // loop below and the player would never get out of it. Leaving here costs no time and posts no
  // message.
  if (listed == 0) {
    game.Color(kYellow);
    game.WriteLn("There are no other evangelists in this game!");
    game.WriteLn("Press any key...");
    game.Key();
    return;
  }

  if (!chosen) {
    // Only the adult edition repeats the question here; in the general one the heading above the
    // list has already asked it.
    if (game.adult()) game.Write("Enter the # of the Evangelist you want to spy on: ");
    n = game.door.DoorReadInt();
  }
  // Asks again until the number names a rival, so 0, a number past kMaxPlayers, a free slot and
  // the player's own slot are all refused.
  while (!IsRival(game, n, playerNo)) {
    game.Color(kValue);
    if (game.adult() && n == playerNo) game.WriteLn("You can't spy on yourself!");
    game.Write("Which player? >");
    n = game.door.DoorReadInt();
    game.WriteLn();
  }

  ShowSpyReport(game, game.Player(n));

  PlayerRecord& me = game.Player(playerNo);
  // The spied-on slot n is passed with the text, which names the spy by handle. Reached only after
  // a report has been shown, so refused numbers post nothing and cost nothing.
  PostMessage(game.state.board, n, me.handle.str() + " spied on you.");
  me.dailyTime = Wrap16(me.dailyTime - 12);
  game.Key();
}

}  // namespace pewq
