#include <string>

#include "game/colors.h"
#include "game/rival_list.h"
#include "game/town_text.h"
#include "game/whorehouse/whorehouse.h"
#include "league/table.h"
#include "state/records.h"

namespace pewq {

using whorehouse::ValidPlayerNo;

namespace {

// The whore number is also the multiplier of every effect; the fee is
// computed from it, never read from these lines.
constexpr const char* kWhoreLines[] = {
    "1.   Candi                $1500", "2.   Sugar                $2500",
    "3.   Buffy                $3500", "4.   B.J.                 $4500",
    "5.   Leather              $5500", "6.   Sody                 $6500",
    "7.   Missy                $7500", "8.   Annie                $8500",
    "9.   Frenchie             $9500", "10.  Diva                 $10500",
};
constexpr const char* kAdultWhore8 = "8.   Dirty Debbie         $8500";

bool ValidVictim(Game& game, int attacker, int victim) {
  return ValidPlayerNo(victim) && victim != attacker && IsListed(game.Player(victim));
}

}  // namespace

void ChooseSabotageVictim(Game& game, int playerNo) {
  if (!ValidPlayerNo(playerNo)) return;
  const bool adult = game.adult();
  const RivalList sabotageList{
      .heading = "Which Player would you like to sabotage?",
      .entriesCountForPaging = true,
      .pageBreaks = true,
      // The adult edition kept the spy list's wording here.
      .breakPrompt =
          adult ? kSpyNumberPrompt : "Enter the # of the Evangelist you want to sabotage on: ",
      .noRivalsInYellow = false,
      .numberPrompt = adult ? "Enter the # of the Evangelist you want to sabotage: " : nullptr,
      // The general edition always waits for the number, silently, and it
      // replaces one given at a page break.
      .numberReadAfterBreak = !adult,
      .ownNumberRefusal = nullptr,
  };
  const std::vector<RemoteRival> remote = RemoteRivals(game);
  const ChosenRival chosen = ChooseRival(game, playerNo, sabotageList, remote);
  if (chosen.remote != nullptr) {
    HireWhoreAgainst(game, playerNo, *chosen.remote);
  } else if (chosen.slot != 0) {
    HireWhore(game, playerNo, chosen.slot);
  }
}

namespace {

// The price list, the choice and the payment: the whore's number once she
// is paid (the fee and 15 minutes), 0 when the caller chose none or could
// not pay (nothing changes then).
int HireAndPay(Game& game, PlayerRecord& a) {
  game.output.DoorClearScreen();
  game.Color(kText);
  game.WriteLn("Choose a Whore to do your dirty work");
  game.WriteLn();
  game.WriteLn("0.   WHAT????  I can't afford these  whores");
  for (int i = 1; i <= 10; ++i) {
    game.WriteLn(game.adult() && i == 8 ? kAdultWhore8 : kWhoreLines[i - 1]);
  }

  int n = 0;
  do {
    game.Color(kValue);
    n = game.input.DoorReadInt();
    if (n > 10) game.WriteLn("  What?  Are you stupid?  There are only 10 whores.  Choose again!");
  } while (n < 0 || n > 10);
  if (n == 0) return 0;

  game.Color(kYellow);
  const double fee = 1000.0 * n + 500;
  if (Cash(a) < fee) {
    game.WriteLn(" You don't have enough Money!");
    game.WriteLn(" Press a key to continue.....");
    game.Key();
    return 0;
  }
  SetCash(a, Cash(a) - fee);
  a.dailyTime = Wrap16(a.dailyTime - 15);
  return n;
}

}  // namespace

void HireWhore(Game& game, int attacker, int victim) {
  if (!ValidPlayerNo(attacker) || !ValidVictim(game, attacker, victim)) return;
  PlayerRecord& a = game.Player(attacker);
  PlayerRecord& v = game.Player(victim);
  const int n = HireAndPay(game, a);
  if (n == 0) return;

  const int s = game.ReseedAndDraw(10 * n) + 1;
  if (s <= 9) {
    game.WriteLn("Sorry the whore you hired got nabbed by the vice squad");
    game.WriteLn("No effect to other player");
    game.WriteLn("Press any key to continue....");
    game.Key();
    return;
  }

  game.output.DoorClearScreen();
  game.Color(kYellow);
  game.WriteLn("Oh man what a scandal!!!  Headline news!!");
  game.Write(v.handle.view());
  game.WriteLn(" Was caught in a hotel room with a local prostitute");
  game.Write(std::to_string(n));
  game.WriteLn(" members have left his congregation ");
  game.Write("Its known he's lost at least $" + std::to_string(1000 * n));
  ScandalOnVictim(v, n, game.adult());
  PostMessage(game.state.board, victim,
              a.handle.str() + " sabotaged you. Check your stats for losses");
  game.WriteLn();
  game.WriteLn(" Press any key...");
  game.Key();
}

void HireWhoreAgainst(Game& game, int attacker, const RemoteRival& victim) {
  if (!ValidPlayerNo(attacker)) return;
  PlayerRecord& a = game.Player(attacker);
  const int n = HireAndPay(game, a);
  if (n == 0) return;
  // The victim's board rolls with its own rules when the order arrives;
  // the order leaves with the visit's save, in the commit that pays for it.
  game.leagueOrders.push_back(league::OutgoingOrder(
      victim.node, {league::NewOrderId(), league::OrderKind::kSabotage,
                    static_cast<uint8_t>(attacker), league::StandingsHandle(a), victim.player.slot,
                    victim.player.handle, static_cast<uint8_t>(n), ""}));
  game.Write("She is on her way to ");
  Written(game, victim.bbs);
  game.WriteLn(".");
  game.WriteLn("You will hear how she did in a message from the league.");
  game.WriteLn("Press any key to continue....");
  game.Key();
}

}  // namespace pewq
