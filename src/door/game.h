// The game context: one visit's state, passed to every activity. Activities
// take the context and a playerNo (1..50) and change that player's record in
// place.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

#include "doorlayer/door.h"
#include "doorlayer/platform.h"
#include "state/records.h"
#include "state/state_files.h"

namespace pewq {

enum class Edition { kGeneral, kAdult };

struct Game {
  Game(Door& door_in, RandomSource& random_in, Edition edition_in,
       std::filesystem::path dir_in = ".")
      : door(door_in), random(random_in), edition(edition_in), dir(std::move(dir_in)) {}

  Door& door;
  RandomSource& random;
  Edition edition;
  std::filesystem::path dir;  // the game folder: state and data files
  GameState state;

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
  void Write(std::string_view text) { door.DoorWrite(text); }
  void WriteLn(std::string_view text = {}) { door.DoorWriteLn(text); }
  void Color(int n) { door.DoorSetColor(n); }
  std::ostream& Out() { return door.DoorOutput(); }
  uint8_t Key() { return door.DoorReadKey(); }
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
// Money as shown to players: rounded to the nearest whole dollar (halves
// away from zero), right-aligned in at least width characters.
std::string FormatMoney(double value, int width = 0);
// Ordinal suffix of a street by the street menu's rule: 11, 12, 13 take "th",
// otherwise by the last digit.
std::string StreetSuffix(int street);

// Entry points, one per activity (defined in the subsystem folders).
void RunDoor(Game& game);                         // the main sequence
void ShowMessages(Game& game, int playerNo);      // sets game.gameOver
void StreetMenu(Game& game, int playerNo);
void ShowTimeUp(Game& game);
void ShowStatistics(Game& game, int playerNo);
void SpyOnPlayer(Game& game, int playerNo);
void BuyChurch(Game& game, int playerNo);
void MoveStreet(Game& game, int playerNo);
void PassOutLiterature(Game& game, int playerNo);
void BuyRadioTime(Game& game, int playerNo);
void BuyTvTime(Game& game, int playerNo);
void FillShopItemNames(Game& game);
void SwaggerstickShop(Game& game, int playerNo);
void GodsVisit(Game& game, int playerNo);         // sets game.wonGame, godTalked
void LoadChurchTitles(Game& game);
void ChurchMenu(Game& game, int playerNo);
void WhorehouseMenu(Game& game, int playerNo);

}  // namespace pewq

// Start-up helpers shared by the main sequence and the login steps.
namespace pewq {

// The name a caller is matched by: the first 30 characters of first name,
// one space, last name and 25 spaces (shorter than 30 for very short names).
Name30 CallerName(const DoorCaller& caller);
// The roster slot whose realName equals callerName, else 0.
int FindPlayerByName(const Game& game, const Name30& callerName);
// Places a new player in the lowest empty slot and asks for a handle;
// returns the slot, or 0 when the roster is full.
int EnrolPlayer(Game& game, const Name30& callerName);
void ShowGameFull(Game& game);
// The optional instructions, paged 20 lines at a time.
void ShowInstructions(Game& game);
// Tells the caller and the local screen which state file is missing or
// damaged, then ends the run with nothing written.
[[noreturn]] void EndForStateFile(Game& game, const StateStatus& status);

}  // namespace pewq
