// The list of rivals that spying and sabotage both show: the other players
// as the files hold them now, by slot number, with a page break after slots
// 20 and 40 where the caller may give the number at once; then the number,
// read until it names a rival. The two lists differ in ways callers have
// always seen; each difference is a field of RivalList.
#pragma once

#include "game/game.h"

namespace pewq {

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
};

// Refreshes the other players, shows the list and returns the rival the
// caller chose. 0 when there is nobody to choose: the caller has been told
// so and has pressed a key.
int ChooseRival(Game& game, int playerNo, const RivalList& list);

}  // namespace pewq
