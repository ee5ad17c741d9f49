// The sysop's editor: looks at a game and changes it through the game
// store. Every change is one commit, so callers may play meanwhile: a
// visit under way adds its own changes to the sysop's when it ends. Nothing
// is written when the input is bad; problems go to err, results to out.
#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "state/store.h"

namespace pewq::edit {

inline constexpr int kExitOk = 0;
inline constexpr int kExitBadInput = 1;      // unknown slot, player or field; a value refused
inline constexpr int kExitUsage = 2;         // the command line was not understood
inline constexpr int kExitNotAGame = 66;     // no game here, or a state file missing or damaged
inline constexpr int kExitWriteFailed = 74;  // a file could not be written (the system's reason)
inline constexpr int kExitInUse = 75;  // refused while a visit runs, or the game stayed locked

struct Io {
  std::ostream& out;
  std::ostream& err;
};

class Editor {
 public:
  Editor(std::filesystem::path dir, Io io, StoreOptions options = {});

  // Each returns the program's exit code.
  int List(bool json);
  int Show(std::string_view player, bool json);  // a slot, a handle or a real name
  int Set(std::string_view slot, const std::vector<std::string>& assignments);
  int Delete(std::string_view slot);
  int Post(std::string_view to, std::string_view text);  // to: a slot or "all"
  int ClearMessages(const std::optional<std::string>& slot);
  // public_only leaves out the callers' real names and the message board.
  int Export(bool public_only);
  int Who(bool json);

 private:
  struct Outcome;
  using Change = std::function<int(Transaction&, Outcome&)>;

  int CheckFolder();
  int Snapshot(GameState& state);
  int Commit(const Change& change);
  // In a league: the change of a player goes into the league's box, in the
  // change's own commit.
  int ReportToLeague(Transaction& t, Outcome& outcome, int slot, const PlayerRecord& player,
                     const std::string& change);
  int Fail(int code, const std::string& message);

  GameStore store_;
  Io io_;
};

}  // namespace pewq::edit
