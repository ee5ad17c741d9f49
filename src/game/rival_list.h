// The list of rivals that spying and sabotage both show: the other players
// as the files hold them now, by slot number, with a page break after slots
// 20 and 40 where the caller may give the number at once; then the number,
// read until it names a rival. The two lists differ in ways callers have
// always seen; each difference is a field of RivalList.
//
// On a board in a league the players of the other boards follow, numbered
// from 51 (a letter's list has only them, numbered from 1), marked with
// their board, with a page break after every 20 of them. Without a league,
// or before any standings came, the lists are as they always were.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/game.h"
#include "league/packet.h"

namespace pewq {

// A player of another board, as that board's last standings gave it.
struct RemoteRival {
  uint16_t node = 0;
  std::string bbs;  // code page 437
  league::StandingsPlayer player;
  uint32_t leagueDay = 0;  // of those standings
};

// The players of the other boards the caller may act on: none without a
// league, or while the league's box is too full to take more.
std::vector<RemoteRival> RemoteRivals(const Game& game);

// A choice from the list: a slot of this board, or a player of another.
struct ChosenRival {
  int slot = 0;                         // 1..50, or 0
  const RemoteRival* remote = nullptr;  // into the list given
  bool none() const { return slot == 0 && remote == nullptr; }
};

// The spy list's prompt for a number. The adult edition's sabotage list
// asks with it at its page breaks too.
inline constexpr const char* kSpyNumberPrompt =
    "Enter the # of the Evangelist you want to spy on: ";

struct RivalList {
  const char* heading;
  // With DoorWriteLn, whose line ends count for the console's paging (with
  // rivals in all of slots 1..20, the console's "<More>" then comes right
  // after the first "More [Y/N]" and takes a key of its own), or through
  // DoorOutput, whose line ends do not.
  bool entriesCountForPaging;
  bool pageBreaks;
  // Asked after an N at a page break, until the number is 1..50.
  const char* breakPrompt;
  // "There are no other evangelists in this game!" in yellow, or in the
  // heading's colour.
  bool noRivalsInYellow;
  // Written before the number is read; null reads it without a prompt.
  const char* numberPrompt;
  // The number is read even after one was given at a page break, and
  // replaces it.
  bool numberReadAfterBreak;
  // Written before "Which player? >" when callers give their own number;
  // null for nothing.
  const char* ownNumberRefusal;
  // The players of this board are listed (false: only the other boards').
  bool localRivals = true;
  // Told when there is nobody to choose.
  const char* noRivals = "There are no other evangelists in this game!";
};

// Refreshes the other players, shows the list and returns the rival the
// caller chose from this board's players and remote ones. none() when there
// is nobody to choose: the caller has been told so and has pressed a key.
ChosenRival ChooseRival(Game& game, int playerNo, const RivalList& list,
                        const std::vector<RemoteRival>& remote = {});

// A remote rival as "51) Sister Emma (Member A)" shows it.
std::string RemoteEntry(int number, const RemoteRival& rival);

}  // namespace pewq
