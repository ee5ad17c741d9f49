// The door's main sequence, from the title screen to the goodbye: one
// caller's visit. The door layer is already open when RunDoor starts (the
// program's entry opens it with the command line); every end of the run
// goes through DoorClose or another DoorEnded, so the game lock below is
// released by unwinding whichever way the visit ends.
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "door/game.h"
#include "door/town_text.h"

namespace pewq {
namespace {

constexpr char kDoubleBar = '\xCD';  // code page 437 "═"

void ShowTitle(Game& game) {
  game.door.DoorShowFile("pqintro.ans");
  game.Color(12);
  struct Credit {
    int column;
    int row;
    const char* text;
  };
  static constexpr Credit kCredits[] = {
      {26, 19, "Brought to you by the faithful:"},
      {23, 20, "Code & sermons ..... the Pewquest crew"},
      {33, 21, "Hymns ..... the choir"},
      {31, 22, "Sins ..... all of you"},
  };
  for (const Credit& credit : kCredits) {
    game.door.DoorGotoXY(credit.column, credit.row);
    game.Write(credit.text);
  }
  game.Color(14);
  game.door.DoorGotoXY(26, 23);
  game.Write("Press any key to continue.....");
  game.Key();
}

bool AskForInstructions(Game& game) {
  game.door.DoorClearScreen();
  for (;;) {
    game.Write("Would you like Instructions? (Y/N): ");
    const uint8_t key = game.KeyUpper();
    if (key == 'Y') return true;
    if (key == 'N') return false;
  }
}

void DoubleBar(Game& game) {
  for (int i = 0; i < 80; ++i) game.Write(std::string_view(&kDoubleBar, 1));
}

void ShowBanner(Game& game) {
  game.door.DoorClearScreen();
  game.Color(12);
  DoubleBar(game);
  game.WriteLn();
  game.WriteLn();
  game.WriteLn(game.adult() ? "                   PEWQUEST v1.1a - The Televangelist, Uncut"
                            : "               PEWQUEST v1.1G - The Televangelist, G rated version");
  game.WriteLn();
  game.WriteLn();
  game.Color(12);
  DoubleBar(game);
  game.WriteLn();
  game.WriteLn();
  game.door.Pause(3000);
}

[[noreturn]] void Goodbye(Game& game) {
  game.door.DoorClearScreen();
  game.Color(14);
  game.WriteLn();
  game.WriteLn();
  game.WriteLn();
  game.Write("Returning you to ");
  game.Color(12);
  game.Write(game.door.Config().bbsName);
  game.door.Pause(2000);
  game.door.DoorClearScreen();
  game.door.DoorClose();
}

[[noreturn]] void GameInUse(Game& game) {
  game.Color(12);
  game.WriteLn();
  game.WriteLn("The game is being played on another node right now.");
  game.WriteLn("Please try again in a few minutes.");
  game.WriteLn();
  game.WriteLn("Press any key to return to BBS");
  game.Key();
  Goodbye(game);
}

}  // namespace

Name30 CallerName(const DoorCaller& caller) {
  return Name30(caller.userFirstName + " " + caller.userLastName + std::string(25, ' '));
}

int FindPlayerByName(const Game& game, const Name30& callerName) {
  for (int k = 1; k <= kMaxPlayers; ++k) {
    if (game.state.roster.At(k).realName == callerName) return k;
  }
  return 0;
}

int EnrolPlayer(Game& game, const Name30& callerName) {
  int slot = 0;
  for (int k = 1; k <= kMaxPlayers && slot == 0; ++k) {
    if (IsEmptySlot(game.Player(k))) slot = k;
  }
  if (slot == 0) return 0;

  PlayerRecord& p = game.Player(slot);
  // Pascal string assignments copy only the used bytes; the rest of each
  // field keeps what the empty slot held.
  p.realName.Assign(callerName.view());
  // A handle of spaces would read as an empty slot's: the player would drop
  // out of every list of rivals. It is asked again like an empty one.
  std::string handle;
  while (handle.find_first_not_of(' ') == std::string::npos) {
    game.Write(game.adult() ? "Please enter a handle: " : "Please enter a handle > ");
    handle = game.door.DoorReadLine();
  }
  p.handle.Assign(handle);
  return slot;
}

void ShowGameFull(Game& game) {
  if (game.adult()) {
    game.WriteLn("sorry the game is full please try later");
    game.WriteLn("Press any key to return to BBS");
    game.Key();
  } else {
    game.WriteLn("Sorry the game is full please try later");
    game.door.Pause(2000);
  }
}

void ShowInstructions(Game& game) {
  game.door.DoorClearScreen();
  const char* name = game.adult() ? "Player.doc" : "cplayer.doc";
  // By its exact name, else in any letter case (a sysop may have unpacked
  // CPLAYER.DOC).
  const std::optional<std::filesystem::path> path = FindDosFile(game.dir / name);
  const std::optional<std::vector<std::string>> lines = path ? ReadDosTextFile(*path) : std::nullopt;
  if (!lines) {
    // Reported as a missing screen file is, and the visit goes on.
    game.WriteLn(std::string("File ") + name + " missing - please inform sysop");
    return;
  }

  // DOS text lines (a long line cut, Ctrl-Z the end), 20 to a page.
  std::size_t next = 0;
  for (;;) {
    for (int shown = 0; shown < 20 && next < lines->size(); ++shown) game.WriteLn((*lines)[next++]);
    game.WriteLn(" ");
    game.Write("Continue? (Y/N): ");
    const uint8_t key = game.KeyUpper();
    game.door.DoorClearScreen();
    if (next == lines->size() || key == 'N') break;
  }
}

void EndForStateFile(Game& game, const StateStatus& status) {
  const std::string problem = status.Describe();
  game.Color(12);
  game.WriteLn();
  game.WriteLn("The game cannot start: " + problem + ".");
  game.WriteLn("Please inform the sysop.");
  game.door.Pause(3000);
  // A missing file ends like the original's run-time error 2; a short or
  // unreadable one like its disk read error 100.
  game.door.End(DoorEndReason::kFatal, status.errorNumber != 0 ? status.errorNumber : 100);
}

void RunDoor(Game& game) {
  game.door.DoorClearScreen();
  game.godTalked = false;
  game.wonGame = false;
  game.gameOver = false;
  game.secretaryDone = false;

  // Held from before the state files are read until the run ends, so two
  // nodes sharing one game folder never overwrite each other's visit.
  int lockError = 0;
  const std::unique_ptr<GameLock> lock = GameLock::TryAcquire(game.dir, &lockError);
  if (!lock && lockError == 0) GameInUse(game);
  if (!lock) {
    StateStatus status;
    status.ok = false;
    status.file = kLockFile;
    status.message = std::string("cannot be opened: ") + std::strerror(lockError);
    status.errorNumber = lockError;
    EndForStateFile(game, status);
  }
  if (StateStatus status = LoadGameState(game.dir, game.state); !status.ok) {
    EndForStateFile(game, status);
  }
  // The board is read again at the messages step; checking it here tells a
  // caller about a missing msg.dat before the visit has begun.
  if (StateStatus status = LoadMessageBoard(game.dir, game.state.board); !status.ok) {
    EndForStateFile(game, status);
  }
  FillShopItemNames(game);

  ShowTitle(game);
  if (AskForInstructions(game)) ShowInstructions(game);
  ShowBanner(game);

  const Name30 callerName = CallerName(game.door.Caller());
  int playerNo = FindPlayerByName(game, callerName);
  if (playerNo == 0) playerNo = EnrolPlayer(game, callerName);
  if (playerNo == 0) {
    ShowGameFull(game);
    game.door.Pause(2000);
    Goodbye(game);
  }

  game.door.DoorClearScreen();
  if (game.Player(playerNo).dailyTime < 5) {
    ShowTimeUp(game);
    Goodbye(game);
  }

  ShowMessages(game, playerNo);
  if (game.gameOver) Goodbye(game);

  if (game.Player(playerNo).churchStreet == 99) GodsVisit(game, playerNo);
  if (!game.wonGame) StreetMenu(game, playerNo);
  if (StateStatus status = SaveGameState(game.dir, game.state); !status.ok) {
    game.door.DoorError("The game could not be saved: " + status.Describe());
    game.WriteLn("The game could not be saved. Please inform the sysop.");
    game.door.End(DoorEndReason::kFatal, status.errorNumber != 0 ? status.errorNumber : 101);
  }
  Goodbye(game);
}

}  // namespace pewq
