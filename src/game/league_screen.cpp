// The league's standings (street menu K), shown only when this board is in
// a league: every player of every board, ranked as the game's bulletin ranks
// them, in the colours of the statistics screen, paged as the lists of
// rivals are.
#include <string>

#include "game/colors.h"
#include "game/game.h"
#include "game/rival_list.h"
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

// Writing a letter takes a little of the day, as moving does.
constexpr int kLetterMinutes = 5;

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

namespace pewq {

void WriteLetter(Game& game, int playerNo) {
  const RivalList letterList{
      .heading = "Which preacher of another board would you like to write to?",
      .entriesCountForPaging = false,
      .pageBreaks = true,
      .breakPrompt = "Enter the # of the preacher you want to write to: ",
      .noRivalsInYellow = true,
      .numberPrompt = "Enter the # of the preacher you want to write to: ",
      .numberReadAfterBreak = false,
      .ownNumberRefusal = nullptr,
      .localRivals = false,
      .noRivals = "No preacher of another board is known here yet.",
  };
  const std::vector<RemoteRival> remote = RemoteRivals(game);
  const ChosenRival chosen = ChooseRival(game, playerNo, letterList, remote);
  if (chosen.remote == nullptr) return;
  const RemoteRival& r = *chosen.remote;
  game.Color(kText);
  game.WriteLn();
  Written(game, "Your letter to " + r.player.handle + " of " + r.bbs + ", one line:\n");
  game.Color(kValue);
  // One line of the message board; what a terminal could take for a
  // command never travels.
  std::string text = league::TravelText(game.input.DoorReadLine(), kMessageLength);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  game.Color(kYellow);
  if (text.find_first_not_of(' ') == std::string::npos) {
    game.WriteLn("No letter was sent.");
  } else {
    PlayerRecord& me = game.Player(playerNo);
    game.leagueOrders.push_back(league::OutgoingOrder(
        r.node, {league::NewOrderId(), league::OrderKind::kLetter, static_cast<uint8_t>(playerNo),
                 league::StandingsHandle(me), r.player.slot, r.player.handle, 0, text}));
    me.dailyTime = Wrap16(me.dailyTime - kLetterMinutes);
    game.Write("Your letter is on its way to ");
    Written(game, r.bbs);
    game.WriteLn(".");
  }
  game.WriteLn("Press any key...");
  game.Key();
}

}  // namespace pewq
