// The game store: one owner of a game folder for every program. Programs
// read a snapshot of the four state files under a shared lock, or commit a
// change onto them as they are at that moment under an exclusive one (flock
// on pewq.lck, held for the milliseconds of a read or a commit and never
// across a key wait; waited for in the kernel, up to a deadline). A commit
// writes the files it changed as one set (file_set.h), so after a crash at
// any moment the next program sees the whole old game or the whole new one.
// Visits under way hold presences (presence.h) that a commit can see. A
// finished visit leaves its save as a file in the folder (save_file.h),
// and every commit first applies the saves it finds, oldest first, in its
// own set: a rush of callers' saves costs one round of flushes, not one
// each. Every file is opened as folder.h says: a link, a FIFO or a file of
// the wrong size at a game file's name is refused, and so is a network
// filesystem.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "state/file_set.h"
#include "state/folder.h"
#include "state/merge.h"
#include "state/presence.h"
#include "state/records.h"
#include "state/state_files.h"

namespace pewq {

// Only a hung program holds the lock longer: flock goes when a process dies.
inline constexpr std::chrono::milliseconds kCommitLockWait{5000};
// A finished visit's caller has left: its save waits out a rush of others.
inline constexpr std::chrono::milliseconds kUnattendedLockWait{120000};

struct StoreOptions {
  std::chrono::milliseconds lockWait = kCommitLockWait;
  CommitObserver* observer = nullptr;  // tests only
  std::chrono::milliseconds unattendedWait = kUnattendedLockWait;
  // false: a visit's save goes from memory into its own commit, as where
  // the folder takes no save file (tests and benchmarks compare the two).
  bool saveFiles = true;
};

// How long a read or commit waits for the lock: lockWait while someone
// waits at the screen, unattendedWait when nobody does.
enum class LockWait { kInteractive, kUnattended };

// What a change function sees and changes: the files as they are now, how
// reading each went, and the visits under way.
class Transaction {
 public:
  // The images; those of files that could not be read hold default values.
  GameState& state() { return state_; }
  const GameState& state() const { return state_; }
  // How reading one state file (kPlayerFile ...) went.
  const StateStatus& status(const std::string& file) const;
  // The first failure among files, in the order given; Ok when all were read.
  [[nodiscard]] StateStatus Require(std::initializer_list<const char*> files) const;
  // The live visits, the committing program's own presence included.
  const std::vector<VisitInfo>& visits() const { return visits_; }

  // Writes a file in the same set as the state files (pewmaint's bulletin,
  // the league's box).
  void AddFile(std::string name, std::vector<uint8_t> bytes);
  // Reads another file of the folder under the same lock, opened as the
  // state files are (a link or a FIFO refused); at most max_size bytes. A
  // missing file gives exists false and Ok.
  [[nodiscard]] StateStatus ReadFile(const std::string& name, std::size_t max_size,
                                     std::vector<uint8_t>& bytes, bool& exists) const;
  // Writes all four state files whatever they held before, also missing or
  // damaged ones (a fresh game).
  void RewriteAll() { rewriteAll_ = true; }

 private:
  friend class GameStore;
  GameState state_;
  StateStatus statuses_[4];
  std::vector<VisitInfo> visits_;
  std::vector<FileImage> extra_;
  bool rewriteAll_ = false;
  int dirFd_ = -1;
};

enum class Decision { kWrite, kAbort };
using ChangeFunction = std::function<Decision(Transaction&)>;

struct CommitReport {
  bool written = false;            // false when nothing was written
  std::vector<std::string> files;  // the files replaced, in set order
  int savesApplied = 0;            // finished visits' saves applied (or discarded) first
  // Save files refused (a link, a FIFO, damaged ...) and set aside, each
  // described with its name.
  std::vector<std::string> refusedSaves;
};

// What became of a finished visit's save (GameStore::SaveVisit).
struct SaveOutcome {
  // The player was no longer in the slot (the sysop removed it or started
  // the game over): nothing of the visit was saved.
  bool ownSlotDropped = false;
  // Another program's commit applied it, with others; savesInCommit is 0
  // then, else the number of saves the commit that applied it held.
  bool byAnother = false;
  int savesInCommit = 0;
  std::chrono::steady_clock::duration lockWait{};  // until the lock was taken
  std::vector<std::string> refusedSaves;           // as in CommitReport
};

class GameStore {
 public:
  explicit GameStore(std::filesystem::path dir, StoreOptions options = {});

  const std::filesystem::path& dir() const { return dir_; }

  // A snapshot of all four files, consistent with each other. A missing or
  // short file is an error naming it (checked in the order pewq.daz,
  // player.dat, pewq.dpi, msg.dat); state is then unchanged.
  [[nodiscard]] StateStatus Read(GameState& state);

  // Under the lock: finishes or forgets a crashed program's set, re-reads
  // the files, applies the finished visits' saves waiting in the folder
  // (the oldest few hundred: the rest wait for the next commit), hands the
  // files to change, and writes the files whose bytes changed (and the
  // added ones) as one set, the saves consumed with it. change may return
  // kAbort to write nothing of its own: a locked read-and-decide (the saves
  // are still written). Saves wait while a state file cannot be read;
  // RewriteAll (a new game) discards them. A state file that could not be
  // read is never written unless RewriteAll was asked for; changing one is
  // an error naming it.
  // A state file refused as not one (a link, a FIFO) stops the commit
  // before change is called.
  [[nodiscard]] StateStatus Commit(const ChangeFunction& change, CommitReport* report = nullptr,
                                   LockWait wait = LockWait::kInteractive);

  // Starts a visit's presence (info.file is filled in). It lasts until the
  // Presence is destroyed or the process ends. With snapshot, the files are
  // read as by Read under the same take of the lock, first: if that fails
  // no presence starts.
  [[nodiscard]] StateStatus EnterVisit(const VisitInfo& info, std::unique_ptr<Presence>& presence,
                                       GameState* snapshot = nullptr);

  // Saves a finished visit: its save file goes into the folder, then the
  // lock is taken with the unattended wait and every waiting save applied
  // in one commit, unless another program's commit applied this one
  // meanwhile (while the lock is held, that is waited for with a shared
  // lock, which the doors of a rush get together). Where the folder cannot
  // take a save file the save is applied from memory in its own commit. A
  // failure leaves nothing of the visit.
  [[nodiscard]] StateStatus SaveVisit(const VisitSave& save, SaveOutcome& outcome);

  // The live visits, read without the lock (for a sysop's listing).
  std::vector<VisitInfo> Visits() const { return ListVisits(dir_); }

 private:
  class Lock;
  struct OwnSave;
  // Takes the lock (LOCK_SH or LOCK_EX) on the lock file that is at its
  // name once taken, waiting until deadline; wait is what the message says.
  [[nodiscard]] StateStatus TakeLock(int operation, Deadline deadline,
                                     std::chrono::milliseconds wait, std::unique_ptr<Lock>& lock);
  [[nodiscard]] StateStatus TakeExclusive(LockWait wait, std::unique_ptr<Lock>& lock);
  // The same until deadline, finishing a crashed program's set.
  [[nodiscard]] StateStatus TakeExclusiveUntil(Deadline deadline, std::chrono::milliseconds wait,
                                               std::unique_ptr<Lock>& lock);
  // A commit under the lock taken; own is a saving door's own save.
  [[nodiscard]] StateStatus CommitLocked(Lock& lock, const ChangeFunction& change,
                                         CommitReport* report, OwnSave* own);

  std::filesystem::path dir_;
  StoreOptions options_;
};

// PEWQ_COMMIT_STOP_AT=<step> (tests only): an observer that stops the
// process (SIGSTOP) at that step of writing the game's files, so a test can
// kill it there; null when the variable is not set.
std::unique_ptr<CommitObserver> CommitStopFromEnvironment();

}  // namespace pewq
