// The game context: one visit's state, passed to every activity. Activities
// take the context and a playerNo (1..50) and change that player's record in
// place.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "door/door.h"
#include "door/platform.h"
#include "league/play.h"
#include "state/records.h"
#include "state/state_files.h"
#include "state/store.h"

namespace pewq {

enum class Edition { kGeneral, kAdult };

// The door's exit code when another program held the game's lock for too
// long (a hung program), as pewsetup and pewmaint give then.
inline constexpr int kDoorExitGameBusy = 75;

struct Game {
  Game(Door& door, RandomSource& random_in, Edition edition_in, std::filesystem::path dir_in = ".",
       StoreOptions store_options = {})
      : output(door.Output()),
        input(door.Input()),
        files(door.Files()),
        supervision(door.Supervision()),
        config(door.Config()),
        caller(door.Caller()),
        random(random_in),
        edition(edition_in),
        dir(std::move(dir_in)),
        store(dir, store_options) {}

  // The door's parts the game uses, and who is calling through what.
  CallerOutput& output;
  KeyInput& input;
  ScreenFiles& files;
  Supervisor& supervision;
  const DoorConfig& config;
  const DoorCaller& caller;
  RandomSource& random;
  Edition edition;
  std::filesystem::path dir;  // the game folder: state and data files
  GameStore store;            // the one way into the game folder's state files
  // The images every activity changes: the files as the visit last read
  // them, with the visit's own changes. base is what it read; the save
  // commits the difference onto the files as they are then.
  GameState state;
  GameState base;

  // The images are the files as just read, with nothing of the visit on
  // them yet: the login's messages need not read the files again.
  bool justLoaded = false;

  // What the caller did to players of other boards in the league: it goes
  // into the league's box in the save's commit, with what it cost, or not
  // at all (a hang-up saves nothing).
  std::vector<league::BoxEntry> leagueOrders;

  // Per-run flags, all false at start.
  bool godTalked = false;
  bool wonGame = false;
  bool gameOver = false;
  bool secretaryDone = false;
  bool pewsDusted = false;
  bool choirboyDone = false;

  // Texts filled at start-up (shop items) and by the street menu (church
  // titles: hymns and sermon topics).
  std::array<std::string, 11> shopItemNames;  // index 1..10
  std::array<std::string, 5> hymnTitles;      // index 1..4
  std::array<std::string, 6> sermonTopics;    // index 1..5

  bool adult() const { return edition == Edition::kAdult; }
  PlayerRecord& Player(int playerNo) { return state.roster.At(playerNo); }

  // Shorthands for the console.
  void Write(std::string_view text) { output.DoorWrite(text); }
  void WriteLn(std::string_view text = {}) { output.DoorWriteLn(text); }
  void Color(int n) { output.DoorSetColor(n); }
  std::ostream& Out() { return output.DoorOutput(); }
  uint8_t Key() { return input.DoorReadKey(); }
  // One key, upper-cased (ASCII letters only), as every menu reads it.
  uint8_t KeyUpper() { return static_cast<uint8_t>(UpperAscii(static_cast<char>(Key()))); }
  // Reseeds from the time of day, then draws 0..n-1.
  int ReseedAndDraw(int n) {
    random.Reseed();
    return random.Draw(n);
  }
};

// Money helpers: cash is Real48 on disk; arithmetic is done on its exact
// double value and stored back rounded to the nearest Real48.
double Cash(const PlayerRecord& p);
void SetCash(PlayerRecord& p, double value);
// Money as players see it is WholeDollars, and the streets' suffixes are
// LastDigitSuffix and StreetMenuSuffix (state/rules.h).

// Entry points, one per activity (defined in the subsystem folders).
void RunDoor(Game& game);                     // the main sequence
void ShowMessages(Game& game, int playerNo);  // sets game.gameOver
void StreetMenu(Game& game, int playerNo);
// How quitting leaves the street: the closing screen, the day's radio, TV
// and hangover settled, God's news passed on, the player marked present.
// StreetMenu ends with it, and so does a visit the BBS's time limit ends.
void LeaveTheStreet(Game& game, int playerNo);
void ShowTimeUp(Game& game);
void ShowStatistics(Game& game, int playerNo);
void SpyOnPlayer(Game& game, int playerNo);
// Whether this board is in a league (a league database in the game folder),
// and the league's standings (street menu K).
bool InLeague(const Game& game);
void ShowLeagueStandings(Game& game, int playerNo);
// Street menu L, only in a league: a letter to a player of another board.
void WriteLetter(Game& game, int playerNo);
void BuyChurch(Game& game, int playerNo);
void MoveStreet(Game& game, int playerNo);
void PassOutLiterature(Game& game, int playerNo);
void BuyRadioTime(Game& game, int playerNo);
void BuyTvTime(Game& game, int playerNo);
void FillShopItemNames(Game& game);
void SwaggerstickShop(Game& game, int playerNo);
void GodsVisit(Game& game, int playerNo);  // sets game.wonGame, godTalked
void LoadChurchTitles(Game& game);
void ChurchMenu(Game& game, int playerNo);
void WhorehouseMenu(Game& game, int playerNo);

// Before a screen that shows the other players (the spy and sabotage
// lists, the news to rivals): their records as the files hold them now,
// with what this visit did to them kept. The caller's own record stays as
// the visit has it. A failed read is reported on the local screen and the
// visit goes on with what it has.
void RefreshOtherPlayers(Game& game, int playerNo);
// For the login's messages: the other players, the board and the win marks
// as the files hold them now.
[[nodiscard]] StateStatus RefreshBoard(Game& game, int playerNo);
// The same with the files as current holds them (read under the lock by
// the caller).
void RefreshBoardFrom(Game& game, int playerNo, const GameState& current);

}  // namespace pewq

// Start-up helpers shared by the main sequence and the login steps.
namespace pewq {

// The name a caller is matched by: the first 30 characters of first name,
// one space, last name and 25 spaces (shorter than 30 for very short names).
Name30 CallerName(const DoorCaller& caller);
// The roster slot whose realName equals callerName, else 0.
int FindPlayerByName(const Game& game, const Name30& callerName);
// Places a new player in slot (0: the lowest empty slot) and asks for a
// handle; returns the slot, or 0 when the roster is full.
int EnrolPlayer(Game& game, const Name30& callerName, int slot = 0);
// The slot a new caller enrols into: the lowest empty one that no other
// visit under way has reserved, except that a visit of the same caller on
// another node shares its reservation. 0 when there is none.
int SlotForNewCaller(const PlayerRoster& roster, const std::vector<VisitInfo>& visits,
                     const std::string& ownPresence, const Name30& callerName);
void ShowGameFull(Game& game);
// The optional instructions, paged 20 lines at a time.
void ShowInstructions(Game& game);
// Tells the caller and the local screen which state file is missing or
// damaged, then ends the run with nothing written.
[[noreturn]] void EndForStateFile(Game& game, const StateStatus& status);

}  // namespace pewq
