// The league and this board's game files. What arrived for them (an order
// against one of its players, the result of an order one of its callers
// sent) is applied in a commit of the game store, which marks it applied
// in the league box (play.h) in the same set of files; what the game's
// programs left in the box is taken into the league's database by the id
// of each entry. The database learns what was applied only after the
// commit, so after a crash at any step the next run finds the box's marks
// and applies nothing twice, and takes in nothing twice.
//
// A new league game starts the files anew the same way, and only while
// nobody plays: the box then names the new game, so it is done once.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "league/board.h"
#include "state/store.h"

namespace pewq::league {

// The board's own random draws, for the orders it resolves: fixed by a
// seed (PEWQ_RANDOM_SEED, for tests), else from the system.
class Dice {
 public:
  explicit Dice(std::optional<uint64_t> seed = std::nullopt);
  int Draw(int n);  // uniform 0..n-1

 private:
  uint64_t Next();
  uint64_t state_ = 0;
};

// PEWQ_RANDOM_SEED as a number, when it holds one.
std::optional<uint64_t> SeedFromEnvironment();

struct SettleReport {
  bool ok = true;
  std::string error;
  bool busy = false;  // the game's lock or the database stayed busy
  // The league's new game: the files started it now, or wait for the
  // visits under way named here.
  bool resetStarted = false;
  std::vector<std::string> resetWaitsFor;
  int applied = 0;  // effects applied to the game's files
  int taken = 0;    // entries of the box taken into the database
  std::vector<std::string> log;
};

// Steps a test can stop a run at: "files reset", "reset recorded", "box
// settled" (the game's commit done), "league recorded" (the database's).
using StepHook = std::function<void(std::string_view)>;

// Starts a new league game on the files when one is due, then applies what
// waits and takes in the box's entries. Nothing to do costs one look at the
// box without the lock.
SettleReport Settle(Board& board, GameStore& store, Dice& dice, const Moment& moment,
                    const StepHook& step = {});

// What one effect does to the game: changes state (an order's victim and
// messages, the attacker's messages of a result) and returns the outcome
// to keep (a sabotage's result; empty for the rest). bbs: the board the
// effect names (the order's origin, or the board a result came from).
std::vector<uint8_t> ApplyEffect(GameState& state, const PendingEffect& effect, Dice& dice,
                                 bool adult, const std::string& bbs);

// A line of the message board naming a player of a board: prefix, handle,
// " of " (or joint), the board's name cut so the line fits 75 characters,
// then rest.
std::string NamedLine(std::string_view prefix, std::string_view handle, std::string_view joint,
                      std::string_view bbs, std::string_view rest);

}  // namespace pewq::league
