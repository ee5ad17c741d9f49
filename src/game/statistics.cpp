// The caller's own figures (street menu B) and spying on a rival (G).
#include <string>

#include "game/colors.h"
#include "game/game.h"
#include "game/rival_list.h"
#include "game/town_text.h"
#include "league/table.h"
#include "state/records.h"

namespace pewq {

namespace {

// source: for a player of another board, where the figures come from.
void ShowSpyReport(Game& game, const PlayerRecord& t, const std::string& source = {}) {
  game.output.DoorClearScreen();
  game.Color(kText);
  Written(game, "The Right Reverend ");
  game.Color(kValue);
  // A street below 1 means no church. That branch leaves the line open after "has no church.", so
  // the WriteLn after the if ends it there, but adds a blank line when a church was shown.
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
    // The suffix goes by the last digit alone, so street 12 reads "12nd" here and on the caller's
    // own screen.
    WrittenLn(game, "at " + std::to_string(t.churchStreet) + LastDigitSuffix(t.churchStreet) +
                        " and Shaz Blvd.");
  }
  game.WriteLn();
  Written(game, "Cash on hand $");
  game.Color(kValue);
  // The 4 is a least width: 75 dollars come out as "  75", while 1500 fills the field and gets no
  // padding.
  WrittenLn(game, WholeDollars(Cash(t), 4));
  game.Color(kText);
  FigureLine(game, "Involved in ", std::to_string(t.scandals), " sex scandals");
  Written(game, "Righteousness Level ");
  game.Color(kValue);
  WrittenLn(game, std::to_string(t.righteousness));
  game.Color(kText);
  FigureLine(game, "Congregation has ", std::to_string(t.members), " members.");
  if (!source.empty()) Written(game, source + "\n");
  game.WriteLn();
  // The report only writes this prompt. SpyOnPlayer reads the key, after it has sent the notice
  // and charged the time.
  game.WriteLn("Press any key...");
}

// A player of another board's figures as a record the report shows.
PlayerRecord AsRecord(const league::StandingsPlayer& p) {
  // Only the fields that ShowSpyReport reads are filled in. The rest keep their defaults, so this
  // record is for display and stands for no slot of this game.
  PlayerRecord r;
  r.handle.Assign(p.handle);
  r.churchName.Assign(p.churchName);
  r.churchStreet = p.churchStreet;
  r.cash = Real48::FromDouble(p.cash);
  r.scandals = p.scandals;
  r.righteousness = p.righteousness;
  r.members = p.members;
  return r;
}

}  // namespace

void ShowStatistics(Game& game, int playerNo) {
  PlayerRecord& p = game.Player(playerNo);
  game.Color(kText);
  game.output.DoorClearScreen();
  Written(game, "You are ");
  game.Color(kValue);
  game.WriteLn(p.handle.view());
  game.Color(kText);
  game.WriteLn();

  if (p.churchStreet != 0) {
    Written(game, "You have a church at ");
    game.Color(kValue);
    WrittenLn(game,
              std::to_string(p.churchStreet) + LastDigitSuffix(p.churchStreet) + " and Shaz Blvd.");
  } else {
    game.WriteLn("You have no church.");
  }
  game.Color(kText);
  FigureLine(game, "Your congregation contains ", std::to_string(p.members), " members.");
  FigureLine(game, "You have ", std::to_string(p.radioHours), " hours of radio time.");
  FigureLine(game, "You have ", std::to_string(p.tvHours), " hours of TV time. ");
  FigureLine(game, "There are ", std::to_string(p.choir), " singers in your choir.");
  // Cents are rounded to whole dollars, so 1234.5 shows as 1235. The least width here is 2, not
  // the spy report's 4.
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
    // The names are indexed by the item number itself, from 1 to 10, with no shift. A stored 300
    // was cut to 10 above and shows the tenth name.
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
  // Looking costs 3 minutes, with no floor: 2 minutes left become -1. The street menu ends the
  // visit once dailyTime is below 5, so a negative value simply ends it.
  p.dailyTime = Wrap16(p.dailyTime - 3);
}

void SpyOnPlayer(Game& game, int playerNo) {
  const bool adult = game.adult();
  const RivalList spyList{
      .heading = "Which player would you like to spy on?",
      .entriesCountForPaging = false,
      // Only the adult edition pages the list; the general one writes it whole.
      .pageBreaks = adult,
      .breakPrompt = kSpyNumberPrompt,
      .noRivalsInYellow = true,
      .numberPrompt = adult ? kSpyNumberPrompt : nullptr,
      .numberReadAfterBreak = false,
      .ownNumberRefusal = adult ? "You can't spy on yourself!" : nullptr,
  };
  // Kept in a local until the function ends, because chosen.remote is a pointer used for both the
  // report and the order below.
  const std::vector<RemoteRival> remote = RemoteRivals(game);
  const ChosenRival chosen = ChooseRival(game, playerNo, spyList, remote);
  // With nobody chosen the caller leaves here, before any time is charged or any notice is sent.
  if (chosen.none()) return;

  PlayerRecord& me = game.Player(playerNo);
  if (chosen.remote != nullptr) {
    // The figures of the board's last standings; the notice goes by the
    // league, with the visit's save.
    const RemoteRival& r = *chosen.remote;
    ShowSpyReport(game, AsRecord(r.player),
                  "As " + r.bbs + " reported on league day " + std::to_string(r.leagueDay) + ".");
    // A rival on another board has no slot in this game's message board, so the notice is queued
    // as an order addressed to the rival's node, slot and handle.
    game.leagueOrders.push_back(league::OutgoingOrder(
        r.node, {league::NewOrderId(), league::OrderKind::kSpy, static_cast<uint8_t>(playerNo),
                 league::StandingsHandle(me), r.player.slot, r.player.handle, 0, ""}));
  } else {
    const int n = chosen.slot;
    ShowSpyReport(game, game.Player(n));
    // The message goes to the rival's slot n and names the caller, so spying on a local player is
    // not secret.
    PostMessage(game.state.board, n, me.handle.str() + " spied on you.");
  }
  // Both paths meet here, so a local and a remote rival cost the same 12 minutes: 500 becomes 488.
  // Like the statistics screen, this takes no account of how little time is left.
  me.dailyTime = Wrap16(me.dailyTime - 12);
  game.Key();
}

}  // namespace pewq
