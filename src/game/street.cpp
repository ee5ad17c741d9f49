// The street menu: the hub of a visit, moving along Shaz Blvd. (C), the
// closing screen, and the after-effects of the visit posted as messages
// for the next login.
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "game/colors.h"
#include "game/game.h"
#include "game/town_text.h"

namespace pewq {
namespace {

// Charged for each completed move, even when the caller names the street they are already on.
constexpr int kMoveMinutes = 5;

void DrawStreetMenu(Game& game, const PlayerRecord& p, bool league) {
  game.output.DoorClearScreen();
  game.Color(kText);
  // 1000 minutes split into 16 hours and 40 minutes. Minutes below 10 get a leading zero, so 65
  // reads "1:05".
  const int hours = p.dailyTime / 60;
  const int minutes = p.dailyTime % 60;
  std::ostream& out = game.Out();
  out << hours << ":";
  if (minutes < 10) out << "0";
  out << minutes << " remaining..."
      << "\n";
  // This suffix knows the teens: 11, 12 and 13 take "th" while 21 takes "st". The statistics
  // screens use LastDigitSuffix, which would write "12nd".
  out << "You are at " << p.street << StreetMenuSuffix(p.street) << " and Shaz Blvd. You can:"
      << "\n";
  game.WriteLn();

  static constexpr struct {
    std::string_view key;
    std::string_view text;
  } kChoices[] = {
      {"A", "]-Buy a church here"},
      {"B", "]-View your statistics"},
      {"C", "]-Move to another street"},
      {"D", "]-Pass out Literature"},
      {"E", "]-Buy Radio Time"},
      {"F", "]-Buy TV Time"},
      {"G", "]-Spy on another evangelist"},
      {"H", "]-Visit Jimmy Swaggerstick"},
      {"I", "]-Visit the Whorehouse"},
      {"J", "]-Go to Church"},
      {"X", "]-Quit Game"},
  };
  for (const auto& choice : kChoices) {
    // Only a board in a league has the league's standings; without one the
    // menu is as it always was.
    if (league && choice.key == "X") {
      // Added when the loop reaches X, so that Quit stays the last line of the menu with or
      // without a league.
      MenuLine(game, "[", "K", "]-League standings", MenuLineStart::kInTheColourLeft);
      MenuLine(game, "[", "L", "]-Write to another board's preacher",
               MenuLineStart::kInTheColourLeft);
    }
    MenuLine(game, "[", choice.key, choice.text, MenuLineStart::kInTheColourLeft);
  }
}

void RefuseChurch(Game& game, const char* line) {
  game.WriteLn(line);
  game.WriteLn();
  game.WriteLn(" Press any key...");
  // Without this wait the menu would clear the screen at once and the caller could not read the
  // refusal.
  game.Key();
}

void GoToChurch(Game& game, int playerNo) {
  const PlayerRecord& p = game.Player(playerNo);
  // The church is checked before the congregation, so a player with 50 members but no church is
  // told about the church.
  if (p.churchStreet < 1) {
    RefuseChurch(game, " You have no church to go to!");
  } else if (p.members < 1) {
    RefuseChurch(game, " Get some people to join your church first!");
  } else {
    ChurchMenu(game, playerNo);
  }
}

void SettleRadio(Game& game, int playerNo) {
  PlayerRecord& p = game.Player(playerNo);
  // Leaves before the draw, so a player without radio time uses no random number and gets no
  // message.
  if (p.radioHours <= 0) return;
  // Wider than the fields: 16 bits turned a big audience negative.
  const int32_t listeners = (game.ReseedAndDraw(30) + 10) * int32_t{p.radioHours};
  // Added up in 64 bits before it is narrowed to the field. A sum that wrapped to a negative
  // number would slip past the room check below.
  p.members = Hold16(int64_t{p.members} + listeners);
  // A church holds ten people per street number, less the choir: street 10 with a choir of 20 has
  // room for 80.
  const int16_t room = Wrap16(10 * p.churchStreet - p.choir);
  // Strictly less, so a congregation that exactly fills the room still gets the listeners message.
  if (room < p.members) {
    p.members = room;
    PostMessage(game.state.board, playerNo, " Your church was filled to capacity.");
  } else {
    PostMessage(game.state.board, playerNo,
                std::to_string(listeners) + " new members heard about your church on the radio.");
  }
  // The hours are used up, so they cannot bring in members again at the end of the next visit.
  p.radioHours = 0;
}

void SettleTv(Game& game, int playerNo) {
  PlayerRecord& p = game.Player(playerNo);
  if (p.tvHours <= 0) return;
  int draw = game.ReseedAndDraw(game.adult() ? 30 : 10);
  // A draw of 0 counts as 1, so each hour of TV brings in at least 3000 dollars.
  if (draw == 0) draw = 1;
  // 64 bits are needed: 29 * 32767 * 3000 is 2850729000, more than a signed 32-bit number holds.
  const int64_t donations = int64_t{draw} * p.tvHours * 3000;
  SetCash(p, Cash(p) + static_cast<double>(donations));
  PostMessage(game.state.board, playerNo,
              std::to_string(donations) + " dollars were sent in by TV viewers.");
  p.tvHours = 0;
}

void SettleHangover(Game& game, int playerNo) {
  PlayerRecord& p = game.Player(playerNo);
  // Judged on the count before the night's 10 are taken off: 4 drinks give a hangover although
  // none are left afterwards, and 15 give one and leave 5.
  if (p.drinks > 3) PostMessage(game.state.board, playerNo, "You woke up with a hangover");
  p.drinks = Wrap16(p.drinks - 10);
  if (p.drinks < 0) p.drinks = 0;
}

void TellOthersAboutGod(Game& game, int playerNo) {
  if (!game.godTalked) return;
  // The rivals with a church now, not at the login.
  RefreshOtherPlayers(game, playerNo);
  const std::string news = game.Player(playerNo).handle.str() + " talked to God.";
  for (int k = 1; k <= kMaxPlayers; ++k) {
    // A church on street 5 hears nothing and one on street 6 does. The caller is left out,
    // whatever street their own church is on.
    if (k != playerNo && game.Player(k).churchStreet > 5) PostMessage(game.state.board, k, news);
  }
}

}  // namespace

void StreetMenu(Game& game, int playerNo) {
  game.pewsDusted = false;
  game.choirboyDone = false;
  LoadChurchTitles(game);

  // A reference, so the time check at the end of the loop sees what the chosen command has just
  // charged.
  PlayerRecord& p = game.Player(playerNo);
  const bool league = InLeague(game);
  for (;;) {
    DrawStreetMenu(game, p, league);
    // This colour also stays in force for the refusals of GoToChurch, which set none of their own.
    game.Color(kValue);
    const char key = static_cast<char>(game.KeyUpper());
    switch (key) {
      case 'A':
        BuyChurch(game, playerNo);
        break;
      case 'B':
        ShowStatistics(game, playerNo);
        break;
      case 'C':
        MoveStreet(game, playerNo);
        break;
      case 'D':
        PassOutLiterature(game, playerNo);
        break;
      case 'E':
        BuyRadioTime(game, playerNo);
        break;
      case 'F':
        BuyTvTime(game, playerNo);
        break;
      case 'G':
        SpyOnPlayer(game, playerNo);
        break;
      case 'H':
        SwaggerstickShop(game, playerNo);
        break;
      case 'I':
        WhorehouseMenu(game, playerNo);
        break;
      case 'J':
        GoToChurch(game, playerNo);
        break;
      case 'K':
        if (league) ShowLeagueStandings(game, playerNo);
        break;
      case 'L':
        if (league) WriteLetter(game, playerNo);
        break;
      default:
        break;
    }
    // Checked after the command, so the menu appears at least once. With 9 minutes left, a move
    // costs 5, and the remaining 4 end the visit.
    if (key == 'X' || p.dailyTime < 5) break;
  }
  // Losing the carrier in the loop never gets this far, so such a visit settles nothing.
  LeaveTheStreet(game, playerNo);
}

void LeaveTheStreet(Game& game, int playerNo) {
  ShowTimeUp(game);

  // The order fixes both the random draws, radio before TV, and the order in which the news is
  // posted.
  SettleRadio(game, playerNo);
  SettleTv(game, playerNo);
  SettleHangover(game, playerNo);
  TellOthersAboutGod(game, playerNo);
  // Players count from 1 and the array from 0. Zero marks this player as present today.
  game.state.absence.daysAway[playerNo - 1] = 0;
}

void MoveStreet(Game& game, int playerNo) {
  PlayerRecord& p = game.Player(playerNo);
  game.Color(kText);
  game.output.DoorClearScreen();
  int16_t street = 0;
  do {
    Written(game, "Move to which street? (1 - 99)");
    game.Color(kValue);
    street = game.input.DoorReadInt();
  } while (street < 1 || street > 99);
  game.Color(kText);
  p.street = street;
  p.dailyTime = Wrap16(p.dailyTime - kMoveMinutes);
}

void ShowTimeUp(Game& game) {
  game.output.DoorClearScreen();
  game.Color(kText);
  game.WriteLn("Your time is up for today. As anxious as I know you are");
  game.WriteLn("to do the lord's work, you'll have to come back tomorrow.");
  game.WriteLn("Press any key to return to BBS.....");
  game.Key();
}

}  // namespace pewq
