// God's visit to a player whose church stands on street 99: the first
// shortcoming found, in a fixed order, or the win.
#include <string>

#include "game/game.h"

namespace pewq {

void GodsVisit(Game& game, int playerNo) {
  const PlayerRecord& p = game.Player(playerNo);
  game.output.DoorClearScreen();
  game.wonGame = false;
  game.godTalked = true;

  game.WriteLn();
  game.WriteLn(" HELLO, " + p.handle.str() + ", THIS IS GOD!");
  game.WriteLn();
  game.WriteLn(" I AM IMPRESSED WITH THE WORK YOU HAVE DONE ON THIS EARTH,");

  // bestItem 9 is the gold cross, 10 the Cadillac.
  if (p.choir < 99) {
    game.WriteLn(" BUT YOUR PUNY LITTLE CHOIR DISPLEASES ME!.");
  } else if (p.bestItem < 9) {
    game.WriteLn(" BUT YOUR WARDROBE DISPLEASES ME! GO BUY SOME CLOTHES!");
  } else if (p.bestItem < 10) {
    game.WriteLn(" BUT THAT CAR YOU'RE DRIVING IS A PIECE OF CRAP!");
  } else if (p.scandals > 0) {
    game.WriteLn(game.adult() ? " BUT I'VE HEARD ABOUT YOUR SEX SCANDAL!"
                              : " BUT I'VE HEARD ABOUT YOUR SCANDALS!");
  } else if (p.drinks > 0) {
    game.WriteLn(" HEY! YOU'VE BEEN DRINKING, HAVEN'T YOU?");
  } else if (Cash(p) < 1000000.0) {
    game.WriteLn(" BUT YOU CAN'T AFFORD TO BUY THE CHURCH I WANT YOU IN!");
  } else {
    game.WriteLn(" AND I WANT YOU TO BE THE NEW OWNER OF THE HERESY HOUSE TEMPLE");
    game.WriteLn(" OF WORSHIP! CONGRATULATIONS! YOU'VE WON THE GAME!");
    game.wonGame = true;
    game.state.standing.entries[playerNo - 1].winMark = kWinMark;
  }

  game.WriteLn();
  game.WriteLn(" Press any key...");
  game.Key();

  if (game.wonGame) {
    game.files.DoorShowFile("church.ans");
    game.Key();
  }
}

}  // namespace pewq
