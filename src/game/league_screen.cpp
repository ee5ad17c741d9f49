// The league's standings (street menu K), shown only when this board is in
// a league: every player of every board, ranked as the game's bulletin ranks
// them, in the colours of the statistics screen, paged as the lists of
// rivals are.
#include <string>

#include "game/colors.h"
#include "game/game.h"
#include "game/town_text.h"
#include "league/table.h"
#include "state/rules.h"

namespace pewq {
namespace {

constexpr int kPlayersPerPage = 20;

std::string Fitted(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

std::string RightAligned(std::string text, std::size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

void PlayerLine(Game& game, int rank, const league::LeaguePlayer& lp) {
  const league::StandingsPlayer& p = lp.player;
  game.Color(kText);
  Written(game, RightAligned(std::to_string(rank), 3) + ". ");
  game.Color(kValue);
  Written(game, Fitted(p.handle, 20));
  game.Color(kText);
  Written(game, " of ");
  game.Color(kValue);
  Written(game, Fitted(lp.bbs, 20));
  game.Color(kText);
  Written(game, " at ");
  game.Color(kValue);
  Written(game, RightAligned(std::to_string(p.street) + LastDigitSuffix(p.street), 4));
  game.Color(kText);
  Written(game, "  $");
  game.Color(kValue);
  Written(game, WholeDollars(p.cash, 9));
  if (p.winner) Written(game, " WINNER");
  game.WriteLn();
}

}  // namespace

bool InLeague(const Game& game) { return league::HasLeague(game.dir); }

void ShowLeagueStandings(Game& game, int playerNo) {
  // The other players of this board as the files hold them now.
  RefreshOtherPlayers(game, playerNo);
  league::LeagueTable table;
  std::string error;
  const league::TableRead read =
      league::ReadLeagueTable(game.dir, league::StandingsOf(game.state), table, error);
  game.output.DoorClearScreen();
  game.Color(kText);
  if (read != league::TableRead::kRead) {
    game.WriteLn("The league's standings cannot be read just now.");
    game.WriteLn("Press any key...");
    game.Key();
    return;
  }
  Written(game, "Standings of the ");
  game.Color(kValue);
  Written(game, table.name);
  game.Color(kText);
  Written(game, ", league day ");
  game.Color(kValue);
  WrittenLn(game, std::to_string(table.leagueDay));
  game.Color(kText);
  game.WriteLn();
  int rank = 0;
  for (const league::LeaguePlayer& lp : table.players) {
    PlayerLine(game, ++rank, lp);
    if (rank % kPlayersPerPage != 0 || rank == static_cast<int>(table.players.size())) continue;
    game.Color(kText);
    if (ReadYesNo(game, [&] { game.WriteLn("More [Y/N]"); }) == 'N') return;
    game.output.DoorClearScreen();
  }
  game.Color(kText);
  if (table.players.empty()) game.WriteLn("No standings have come from the league yet.");
  game.WriteLn();
  game.WriteLn("Press any key...");
  game.Key();
}

}  // namespace pewq
