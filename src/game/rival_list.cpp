/*
 * Lists the rivals a caller may act on, from this board and from other boards of the league, and
 * reads a number until it names one of them. RemoteRivals gathers and sorts the outside players
 * first; ChooseRival then numbers them by their position in that vector. The vector must stay
 * unchanged while the choice is in use, because the result points into it.
 */
#include "game/rival_list.h"

#include <sys/stat.h>

#include <algorithm>
#include <string>

#include "game/colors.h"
#include "game/town_text.h"
#include "league/table.h"
#include "state/records.h"

namespace pewq {
namespace {

constexpr int kRemotePage = 20;

// The range is tested first because the number may be whatever the caller typed, and Player() is
// asked only for slots 1 to 50.
bool IsRival(Game& game, int slot, int playerNo) {
  return slot >= 1 && slot <= kMaxPlayers && slot != playerNo && IsListed(game.Player(slot));
}

// The page breaks fall after these slot numbers, whatever the count of
// rivals listed before them.
bool IsPageBreakSlot(int slot) { return slot == 20 || slot == 40; }

// Checks only the range. A number within it that names no rival is turned away later, by the loop
// at the end of ChooseRival.
int ReadSlotNumber(Game& game, const char* prompt, int most) {
  for (;;) {
    game.Write(prompt);
    const int n = game.input.DoorReadInt();
    if (n >= 1 && n <= most) return n;
  }
}

// The number of the first remote rival: after the 50 slots, or 1 in a
// list of remote rivals alone.
int FirstRemote(const RivalList& list) { return list.localRivals ? kMaxPlayers + 1 : 1; }

}  // namespace

std::vector<RemoteRival> RemoteRivals(const Game& game) {
  if (!league::HasLeague(game.dir)) return {};
  // Orders wait in the league's box until pewleague scan takes them: a box
  // past half its size takes no more, so no visit's save ever fails on it.
  struct stat st {};
  // No box yet makes lstat fail, which counts as room. A box at exactly half the size still takes
  // orders.
  if (lstat((game.dir / kLeagueBoxFile).c_str(), &st) == 0 &&
      static_cast<std::size_t>(st.st_size) > kMaxLeagueBoxSize / 2) {
    return {};
  }
  league::LeagueTable table;
  std::string error;
  if (league::ReadLeagueTable(game.dir, std::nullopt, table, error) != league::TableRead::kRead) {
    return {};
  }
  if (table.end.hasWinner || table.end.resetDue) return {};
  std::vector<RemoteRival> rivals;
  for (const league::LeaguePlayer& lp : table.players) {
    if (lp.node == table.selfNode) continue;
    rivals.push_back({lp.node, lp.bbs, lp.player, lp.leagueDay});
  }
  // Sorting by board and then slot makes the numbering independent of the order in the table.
  std::sort(rivals.begin(), rivals.end(), [](const RemoteRival& a, const RemoteRival& b) {
    return a.node != b.node ? a.node < b.node : a.player.slot < b.player.slot;
  });
  return rivals;
}

std::string RemoteEntry(int number, const RemoteRival& rival) {
  return std::to_string(number) + ") " + rival.player.handle + " (" + rival.bbs + ")";
}

ChosenRival ChooseRival(Game& game, int playerNo, const RivalList& list,
                        const std::vector<RemoteRival>& remote) {
  // Comes before the first IsRival test, so the listing and the check of the typed number see the
  // same refreshed players.
  if (list.localRivals) RefreshOtherPlayers(game, playerNo);
  game.output.DoorClearScreen();
  game.Color(kText);
  game.WriteLn(list.heading);
  game.WriteLn();

  const int first_remote = FirstRemote(list);
  const int remotes = static_cast<int>(remote.size());
  // Without players of other boards the numbers go to 50, as they always did.
  const int most = remotes == 0 ? kMaxPlayers : std::max(kMaxPlayers, first_remote + remotes - 1);
  auto is_choice = [&](int n) {
    if (list.localRivals && IsRival(game, n, playerNo)) return true;
    return n >= first_remote && n < first_remote + remotes;
  };
  auto write_entry = [&](const std::string& entry) {
    if (list.entriesCountForPaging) {
      game.WriteLn(entry);
    } else {
      WrittenLn(game, entry);
    }
  };

  bool chosen = false;
  int listed = 0;
  int n = 0;
  // An N takes a number but does not stop the listing, and an N at a later break replaces that
  // number.
  auto page_break = [&] {
    if (ReadYesNo(game, [&] { game.WriteLn("More [Y/N]"); }) == 'N') {
      n = ReadSlotNumber(game, list.breakPrompt, most);
      chosen = true;
    }
    game.output.DoorClearScreen();
  };
  for (int j = 1; j <= kMaxPlayers && list.localRivals; ++j) {
    // Empty slots and the caller's own are skipped before the page check, so a break comes only
    // when slot 20 or 40 itself holds a rival.
    if (!IsRival(game, j, playerNo)) continue;
    ++listed;
    write_entry(std::to_string(j) + ") " + game.Player(j).handle.str());
    if (list.pageBreaks && IsPageBreakSlot(j)) page_break();
  }
  for (int k = 0; k < remotes; ++k) {
    ++listed;
    write_entry(RemoteEntry(first_remote + k, remote[static_cast<std::size_t>(k)]));
    // No break follows the last entry: 20 remote rivals give none, 21 give one after the
    // twentieth.
    if ((k + 1) % kRemotePage == 0 && k + 1 < remotes) page_break();
  }

  if (listed == 0) {
    if (list.noRivalsInYellow) game.Color(kYellow);
    game.WriteLn(list.noRivals);
    game.WriteLn("Press any key...");
    game.Key();
    return {};
  }

  if (!chosen || list.numberReadAfterBreak) {
    if (list.numberPrompt != nullptr) game.Write(list.numberPrompt);
    n = game.input.DoorReadInt();
  }
  // A number given at a page break passes through this check as well.
  while (!is_choice(n)) {
    game.Color(kValue);
    if (list.ownNumberRefusal != nullptr && list.localRivals && n == playerNo) {
      game.WriteLn(list.ownNumberRefusal);
    }
    game.Write("Which player? >");
    n = game.input.DoorReadInt();
    game.WriteLn();
  }
  if (list.localRivals && n <= kMaxPlayers) return {n, nullptr};
  // With local rivals listed, 53 becomes index 2, since the first remote number is 51.
  return {0, &remote[static_cast<std::size_t>(n - first_remote)]};
}

}  // namespace pewq
