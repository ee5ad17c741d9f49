// The login step: the winner notice, or the caller's messages since the
// last visit, each freed as it is shown.
#include <ostream>

#include "game/colors.h"
#include "game/game.h"
#include "league/table.h"
#include "state/rules.h"

namespace pewq {

void ShowMessages(Game& game, int playerNo) {
  GameState& state = game.state;
  // The board and the marks as they are now: other nodes post and win too.
  if (game.justLoaded) {
    game.justLoaded = false;
  } else if (StateStatus status = RefreshBoard(game, playerNo); !status.ok) {
    EndForStateFile(game, status);
  }

  const int winner = Winner(state.standing);
  game.gameOver = winner != 0;
  // In a league the hub's winner ends the game on every board, and a new
  // league game waits until nobody plays here.
  league::LeagueEnd end;
  std::string error;
  if (league::HasLeague(game.dir) && league::ReadLeagueEnd(game.dir, end, error)) {
    game.gameOver = game.gameOver || end.hasWinner || end.resetDue;
  }

  if (end.hasWinner) {
    game.Out() << "Congratulations to  Reverend " << end.winnerHandle << " of " << end.winnerBbs
               << "\n";
    game.WriteLn("for winning the game. Ask your sysop to reset.");
  } else if (end.resetDue) {
    game.WriteLn("The league has started a new game. It begins here as soon as");
    game.WriteLn("nobody is playing: please call back in a few minutes.");
  } else if (game.gameOver) {
    game.Out() << "Congratulations to  Reverend " << game.Player(winner).handle.str() << "\n";
    game.WriteLn("for winning the game. Ask your sysop to reset.");
  } else {
    game.WriteLn("Since you were on last, these things happened...");
    game.WriteLn();
    const int16_t daysAway = state.absence.daysAway[playerNo - 1];
    if (daysAway > 1) {
      game.Color(kMessage);
      game.Out() << "You have been gone for " << daysAway << " days."
                 << "\n";
      game.Out() << "Inactive players will be deleted after " << state.absence.purgeAfterDays
                 << " days. "
                 << "\n";
      game.WriteLn();
    }

    game.Color(kYellow);
    for (MessageRecord& slot : state.board.slots) {
      if (slot.recipient != playerNo) continue;
      game.Color(kMessage);
      game.WriteLn(slot.text.view());
      game.Color(kYellow);
      slot.recipient = 0;
      game.WriteLn();
      game.WriteLn(" Press a key...");
      game.Key();
      game.WriteLn();
    }
  }

  game.WriteLn();
  game.WriteLn("All messages have been seen. Press any key...");
  game.Key();
}

}  // namespace pewq
