// The door's main sequence, from the title screen to the goodbye: one
// caller's visit. The door layer is already open when RunDoor starts (the
// program's entry opens it with the command line); every end of the run
// goes through DoorClose or another DoorEnded, so the visit's presence
// below goes by unwinding whichever way the visit ends.
//
// Any number of nodes play at once. The visit reads the game when the
// caller is identified and commits its own changes at the end onto the
// files as they are then (state/merge.h); in between it holds no lock.
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "door/links.h"
#include "game/colors.h"
#include "game/game.h"
#include "game/town_text.h"
#include "league/play.h"
#include "state/file_set.h"
#include "state/merge.h"

namespace pewq {
namespace {

constexpr char kDoubleBar = '\xCD';  // code page 437 "═"

void ShowTitle(Game& game) {
  game.files.DoorShowFile("pqintro.ans");
  game.Color(kText);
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
    game.output.DoorGotoXY(credit.column, credit.row);
    game.Write(credit.text);
  }
  game.Color(kYellow);
  game.output.DoorGotoXY(26, 23);
  game.Write("Press any key to continue.....");
  game.Key();
}

bool AskForInstructions(Game& game) {
  game.output.DoorClearScreen();
  return ReadYesNo(game, [&] { game.Write("Would you like Instructions? (Y/N): "); }) == 'Y';
}

void DoubleBar(Game& game) {
  for (int i = 0; i < 80; ++i) game.Write(std::string_view(&kDoubleBar, 1));
}

void ShowBanner(Game& game) {
  game.output.DoorClearScreen();
  game.Color(kText);
  DoubleBar(game);
  game.WriteLn();
  game.WriteLn();
  game.WriteLn(game.adult() ? "                   PEWQUEST v1.1a - The Televangelist, Uncut"
                            : "               PEWQUEST v1.1G - The Televangelist, G rated version");
  game.WriteLn();
  game.WriteLn();
  game.Color(kText);
  DoubleBar(game);
  game.WriteLn();
  game.WriteLn();
  game.supervision.Pause(3000);
}

[[noreturn]] void Goodbye(Game& game) {
  game.output.DoorClearScreen();
  game.Color(kYellow);
  game.WriteLn();
  game.WriteLn();
  game.WriteLn();
  game.Write("Returning you to ");
  game.Color(kLightRed);
  game.Write(game.config.bbsName);
  game.supervision.Pause(2000);
  game.output.DoorClearScreen();
  game.supervision.DoorClose();
}

// Told when the visit's player is no longer in the files at its end (the
// sysop removed the slot or started the game over): nothing is saved.
void ShowVisitLost(Game& game) {
  game.output.DoorClearScreen();
  game.Color(kText);
  game.WriteLn("While you played, your evangelist was taken off the roster");
  game.WriteLn("(the sysop removed it or started the game over), so nothing");
  game.WriteLn("of this visit could be saved.");
  game.WriteLn();
  game.Color(kYellow);
  game.WriteLn("Press any key to return to BBS");
  game.Key();
}

constexpr std::initializer_list<const char*> kStateFiles = {kAbsenceFile, kPlayerFile,
                                                            kStandingFile, kBoardFile};

struct Identified {
  int playerNo = 0;  // the caller's slot in the roster, 0 for a new caller
  int slot = 0;      // playerNo, or the slot reserved for a new caller (0: the game is full)
};

// Where the game is loaded: under the lock, the files become the visit's
// base and working copy, and the caller's slot (for a new caller the one
// reserved for the enrolment) goes into the presence, so the night and
// other nodes see it together with this roster.
Identified LoadAndIdentify(Game& game, GameStore& store, Presence& presence,
                           const Name30& callerName) {
  Identified who;
  StateStatus problem;
  const StateStatus status = store.Commit([&](Transaction& t) {
    if (problem = t.Require(kStateFiles); !problem.ok) return Decision::kAbort;
    game.state = t.state();
    game.base = t.state();
    who.playerNo = FindPlayerByName(game, callerName);
    who.slot = who.playerNo != 0
                   ? who.playerNo
                   : SlotForNewCaller(game.state.roster, t.visits(), presence.file(), callerName);
    VisitInfo info = presence.info();
    info.slot = who.slot;
    if (who.playerNo != 0) info.handle = game.Player(who.playerNo).handle;
    problem = presence.Update(info);
    return Decision::kAbort;
  });
  if (!status.ok) EndForStateFile(game, status);
  if (!problem.ok) EndForStateFile(game, problem);
  return who;
}

// The single save: the visit's changes onto the files as they are then,
// with the saves of other visits that ended at the same moment.
void SaveVisit(Game& game, GameStore& store, int playerNo) {
  VisitSave save;
  save.playerNo = playerNo;
  save.markPresent = !game.wonGame;
  save.base = game.base;
  save.mine = game.state;
  SaveOutcome outcome;
  // The caller is done: the save waits out a rush of other saves.
  // What the caller sent to other boards goes into the league's box in the
  // set that takes its cost: never paid unsent, never sent twice. Such a
  // save is applied from memory in a commit of its own.
  if (!game.leagueOrders.empty()) {
    save.alsoInSet = [&game](Transaction& t) { return league::AddToBox(t, game.leagueOrders); };
  }
  const StateStatus status = store.SaveVisit(save, outcome);
  for (const std::string& refused : outcome.refusedSaves) {
    LogRunEvent(game.config, game.caller, "save file " + refused);
  }
  if (!status.ok) {
    game.supervision.DoorError("The game could not be saved: " + status.Describe());
    game.WriteLn("The game could not be saved. Please inform the sysop.");
    const int exitCode = status.errorNumber != 0 ? status.errorNumber
                         : status.lockBusy       ? kDoorExitGameBusy
                                                 : 101;
    game.supervision.End(DoorEndReason::kFatal, exitCode);
  }
  if (outcome.ownSlotDropped) {
    const std::string why = "slot " + std::to_string(playerNo) + " holds another player now";
    LogRunEvent(game.config, game.caller, "visit not saved: " + why);
    game.supervision.DoorError("The visit was not saved: " + why);
    ShowVisitLost(game);
  }
}

// The time limit ends the visit through the game while one lives.
struct QuitsAtTimeLimit {
  explicit QuitsAtTimeLimit(Game& game) : game_(game) { game_.supervision.QuitAtTimeLimit(true); }
  ~QuitsAtTimeLimit() { game_.supervision.QuitAtTimeLimit(false); }
  QuitsAtTimeLimit(const QuitsAtTimeLimit&) = delete;
  QuitsAtTimeLimit& operator=(const QuitsAtTimeLimit&) = delete;
  Game& game_;
};

}  // namespace

int SlotForNewCaller(const PlayerRoster& roster, const std::vector<VisitInfo>& visits,
                     const std::string& ownPresence, const Name30& callerName) {
  for (const VisitInfo& visit : visits) {
    if (visit.file != ownPresence && visit.slot != 0 && visit.realName == callerName &&
        IsEmptySlot(roster.At(visit.slot))) {
      return visit.slot;
    }
  }
  for (int k = 1; k <= kMaxPlayers; ++k) {
    if (!IsEmptySlot(roster.At(k))) continue;
    bool reserved = false;
    for (const VisitInfo& visit : visits) {
      reserved = reserved || (visit.file != ownPresence && visit.slot == k);
    }
    if (!reserved) return k;
  }
  return 0;
}

Name30 CallerName(const DoorCaller& caller) {
  return Name30(caller.userFirstName + " " + caller.userLastName + std::string(25, ' '));
}

int FindPlayerByName(const Game& game, const Name30& callerName) {
  for (int k = 1; k <= kMaxPlayers; ++k) {
    if (game.state.roster.At(k).realName == callerName) return k;
  }
  return 0;
}

int EnrolPlayer(Game& game, const Name30& callerName, int slot) {
  for (int k = 1; k <= kMaxPlayers && slot == 0; ++k) {
    if (IsEmptySlot(game.Player(k))) slot = k;
  }
  if (slot == 0) return 0;

  PlayerRecord& p = game.Player(slot);
  // Pascal string assignments copy only the used bytes; the rest of each
  // field keeps what the empty slot held.
  p.realName.Assign(callerName.view());
  // A handle that shows nothing (spaces, no-break spaces, in the thirty
  // characters kept) would read as an empty slot's: the player would drop
  // out of every list of rivals. It is asked again like an empty one.
  Name30 handle;
  while (ShowsNothing(handle.view())) {
    game.Write(game.adult() ? "Please enter a handle: " : "Please enter a handle > ");
    handle.Assign(game.input.DoorReadLine());
  }
  p.handle.Assign(handle.view());
  return slot;
}

void ShowGameFull(Game& game) {
  if (game.adult()) {
    game.WriteLn("sorry the game is full please try later");
    game.WriteLn("Press any key to return to BBS");
    game.Key();
  } else {
    game.WriteLn("Sorry the game is full please try later");
    game.supervision.Pause(2000);
  }
}

void ShowInstructions(Game& game) {
  game.output.DoorClearScreen();
  const char* name = game.adult() ? "Player.doc" : "cplayer.doc";
  // By its exact name, else in any letter case (a sysop may have unpacked
  // CPLAYER.DOC).
  const std::optional<std::filesystem::path> path = FindDosFile(game.dir / name);
  const std::optional<std::vector<std::string>> lines =
      path ? ReadDosTextFile(*path) : std::nullopt;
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
    game.output.DoorClearScreen();
    if (next == lines->size() || key == 'N') break;
  }
}

void EndForStateFile(Game& game, const StateStatus& status) {
  const std::string problem = status.Describe();
  game.Color(kText);
  game.WriteLn();
  game.WriteLn("The game cannot start: " + problem + ".");
  game.WriteLn("Please inform the sysop.");
  // A missing file ends like the original's run-time error 2; a short or
  // unreadable one like its disk read error 100; a game lock held by a hung
  // program as pewsetup and pewmaint end then.
  const int exitCode = status.errorNumber != 0 ? status.errorNumber
                       : status.lockBusy       ? kDoorExitGameBusy
                                               : 100;
  // The sysop hears of it (standard error, LOGFILE) and the exit code stays
  // the failure's, also when the caller hangs up during the pause.
  try {
    game.supervision.Pause(3000);
  } catch (const DoorEnded&) {
  }
  game.supervision.End(DoorEndReason::kFatal, exitCode, "The game cannot start: " + problem);
}

void RunDoor(Game& game) {
  game.output.DoorClearScreen();
  game.godTalked = false;
  game.wonGame = false;
  game.gameOver = false;
  game.secretaryDone = false;

  // Checked before the caller starts playing: a folder the door may not
  // write would lose the whole visit at its end.
  if (StateStatus status = CheckFolderWritable(game.dir); !status.ok) {
    EndForStateFile(game, status);
  }
  GameStore& store = game.store;
  const Name30 callerName = CallerName(game.caller);
  // The visit's presence, for the whole visit: pewsetup refuses while it
  // lasts, the night spares the player, other new callers leave its slot.
  VisitInfo visit;
  visit.node = game.config.nodeNumber;
  visit.pid = ::getpid();
  visit.startTime = static_cast<int64_t>(std::time(nullptr));
  visit.realName = callerName;
  // Every state file there and whole, as before the title, read under the
  // same take of the lock.
  std::unique_ptr<Presence> presence;
  if (StateStatus status = store.EnterVisit(visit, presence, &game.state); !status.ok) {
    EndForStateFile(game, status);
  }
  FillShopItemNames(game);

  ShowTitle(game);
  if (AskForInstructions(game)) ShowInstructions(game);
  ShowBanner(game);

  const Identified who = LoadAndIdentify(game, store, *presence, callerName);
  game.justLoaded = true;
  int playerNo = who.playerNo;
  if (playerNo == 0 && who.slot != 0) {
    playerNo = EnrolPlayer(game, callerName, who.slot);
    // Under the lock, so nobody reads the presence half rewritten; the
    // files as they are then serve the login's messages.
    VisitInfo named = presence->info();
    named.handle = game.Player(playerNo).handle;
    GameState current;
    StateStatus problem;
    const StateStatus status = store.Commit([&](Transaction& t) {
      current = t.state();
      problem = t.Require(kStateFiles);
      (void)presence->Update(named);
      return Decision::kAbort;
    });
    if (!status.ok) EndForStateFile(game, status);
    if (!problem.ok) EndForStateFile(game, problem);
    RefreshBoardFrom(game, playerNo, current);
  }
  if (playerNo == 0) {
    ShowGameFull(game);
    game.supervision.Pause(2000);
    Goodbye(game);
  }

  game.output.DoorClearScreen();
  if (game.Player(playerNo).dailyTime < 5) {
    ShowTimeUp(game);
    Goodbye(game);
  }

  {
    // From here the visit can end as quitting ends it, and the BBS's time
    // limit ends it so, saved: the caller did nothing wrong, and a visit
    // lost as to a hang-up would throw away the caller's play.
    const QuitsAtTimeLimit quits(game);
    try {
      ShowMessages(game, playerNo);
      if (game.gameOver) Goodbye(game);

      if (game.Player(playerNo).churchStreet == 99) GodsVisit(game, playerNo);
      if (!game.wonGame) StreetMenu(game, playerNo);
    } catch (const DoorTimeUp&) {
      if (game.gameOver) Goodbye(game);
      if (!game.wonGame) LeaveTheStreet(game, playerNo);
    }
  }
  SaveVisit(game, store, playerNo);
  Goodbye(game);
}

}  // namespace pewq
