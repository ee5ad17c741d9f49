#include "game/rival_list.h"

#include <string>

#include "game/colors.h"
#include "game/town_text.h"
#include "state/records.h"

namespace pewq {
namespace {

bool IsRival(Game& game, int slot, int playerNo) {
  return slot >= 1 && slot <= kMaxPlayers && slot != playerNo && IsListed(game.Player(slot));
}

// The page breaks fall after these slot numbers, whatever the count of
// rivals listed before them.
bool IsPageBreakSlot(int slot) { return slot == 20 || slot == 40; }

int ReadSlotNumber(Game& game, const char* prompt) {
  for (;;) {
    game.Write(prompt);
    const int n = game.input.DoorReadInt();
    if (n >= 1 && n <= kMaxPlayers) return n;
  }
}

}  // namespace

int ChooseRival(Game& game, int playerNo, const RivalList& list) {
  RefreshOtherPlayers(game, playerNo);
  game.output.DoorClearScreen();
  game.Color(kText);
  game.WriteLn(list.heading);
  game.WriteLn();

  bool chosen = false;
  int listed = 0;
  int n = 0;
  for (int j = 1; j <= kMaxPlayers; ++j) {
    if (!IsRival(game, j, playerNo)) continue;
    ++listed;
    const std::string entry = std::to_string(j) + ") " + game.Player(j).handle.str();
    if (list.entriesCountForPaging) {
      game.WriteLn(entry);
    } else {
      WrittenLn(game, entry);
    }
    if (!list.pageBreaks || !IsPageBreakSlot(j)) continue;
    if (ReadYesNo(game, [&] { game.WriteLn("More [Y/N]"); }) == 'N') {
      n = ReadSlotNumber(game, list.breakPrompt);
      chosen = true;
    }
    game.output.DoorClearScreen();
  }

  if (listed == 0) {
    if (list.noRivalsInYellow) game.Color(kYellow);
    game.WriteLn("There are no other evangelists in this game!");
    game.WriteLn("Press any key...");
    game.Key();
    return 0;
  }

  if (!chosen || list.numberReadAfterBreak) {
    if (list.numberPrompt != nullptr) game.Write(list.numberPrompt);
    n = game.input.DoorReadInt();
  }
  while (!IsRival(game, n, playerNo)) {
    game.Color(kValue);
    if (list.ownNumberRefusal != nullptr && n == playerNo) game.WriteLn(list.ownNumberRefusal);
    game.Write("Which player? >");
    n = game.input.DoorReadInt();
    game.WriteLn();
  }
  return n;
}

}  // namespace pewq
