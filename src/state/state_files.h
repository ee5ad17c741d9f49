// The names of a game folder's files, the whole game as a program holds it,
// and the outcome of reading or writing them. Every way into the folder goes
// through the game store (store.h).
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "state/records.h"

namespace pewq {

inline constexpr const char* kPlayerFile = "player.dat";
inline constexpr const char* kAbsenceFile = "pewq.daz";
inline constexpr const char* kStandingFile = "pewq.dpi";
inline constexpr const char* kBoardFile = "msg.dat";
inline constexpr const char* kLockFile = "pewq.lck";
// pewmaint's bulletin: the one file besides the state files a set may write.
inline constexpr const char* kBulletinFile = "Pewn.blt";
// The league's box (league/play.h): what the game's programs hand the league
// in the same set as the change that caused it, and what the league applied
// to the game's files. Only a board in a league has one.
inline constexpr const char* kLeagueBoxFile = "pewq.lbx";
inline constexpr std::size_t kMaxLeagueBoxSize = 4 << 20;

// The whole game as held in memory by a program for its run.
struct GameState {
  PlayerRoster roster;
  AbsenceRecord absence;
  StandingTable standing;
  MessageBoard board;
};

// Outcome of a load or save. On failure, file names the state file and
// message says what is wrong with it ("is missing", "is too short: ...").
struct StateStatus {
  bool ok = true;
  std::string file;
  std::string message;
  int errorNumber = 0;    // errno of a failed file operation, 0 otherwise
  bool lockBusy = false;  // another program held the commit lock too long
  // Something that is not a game file was found at a game file's name (a
  // link, a FIFO, a folder), or the folder is on a network filesystem.
  bool refused = false;

  static StateStatus Ok() { return {}; }
  static StateStatus Failure(std::string file, std::string message, int errorNumber = 0);
  // A failed file operation: what went wrong and the system's reason,
  // "cannot be created: Is a directory".
  static StateStatus OsFailure(std::string file, const std::string& what, int errorNumber);
  // "player.dat is missing" and the like, for the console and stderr.
  std::string Describe() const;
};

}  // namespace pewq
