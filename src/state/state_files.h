// Loading and saving the four state files of a game folder, and the game
// lock (pewq.lck) that the store's reads and commits hold for their
// milliseconds (store.h).
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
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

// Reads pewq.daz, player.dat and pewq.dpi into state (the board is
// untouched), after finishing whatever set of files a crashed program left
// half written. On failure state is unchanged and the status names the file.
// The caller holds the game lock.
[[nodiscard]] StateStatus LoadGameState(const std::filesystem::path& dir, GameState& state);
// Reads msg.dat into board.
[[nodiscard]] StateStatus LoadMessageBoard(const std::filesystem::path& dir, MessageBoard& board);
// Writes pewq.daz, msg.dat, player.dat and pewq.dpi as one set (see
// file_set.h): after a crash the next program sees all four old files or all
// four new ones. The caller holds the game lock.
[[nodiscard]] StateStatus SaveGameState(const std::filesystem::path& dir, const GameState& state);

// Opens the game's lock file pewq.lck, creating it if need be, never
// through a symlink. Returns -1 with errno set on failure.
int OpenLockFile(const std::filesystem::path& dir);

// An exclusive lock on the game folder (flock on pewq.lck), held until
// destroyed. Take it before loading and keep it until after saving.
class GameLock {
 public:
  GameLock(const GameLock&) = delete;
  GameLock& operator=(const GameLock&) = delete;
  ~GameLock();

  // Takes the lock at once, or returns nullptr while another program holds it.
  static std::unique_ptr<GameLock> TryAcquire(const std::filesystem::path& dir);
  // Waits up to timeout for the lock; nullptr when it did not come free.
  static std::unique_ptr<GameLock> Acquire(const std::filesystem::path& dir,
                                           std::chrono::milliseconds timeout);
  // As above; on failure *errorNumber is 0 when another program holds the
  // lock, or the errno of the lock file that could not be opened.
  static std::unique_ptr<GameLock> TryAcquire(const std::filesystem::path& dir, int* errorNumber);
  static std::unique_ptr<GameLock> Acquire(const std::filesystem::path& dir,
                                           std::chrono::milliseconds timeout, int* errorNumber);

 private:
  explicit GameLock(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace pewq
