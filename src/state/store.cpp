#include "state/store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "state/codec.h"

namespace pewq {

namespace {

// The four state files in the order a set writes them.
constexpr const char* kStateFiles[4] = {kAbsenceFile, kBoardFile, kPlayerFile, kStandingFile};
constexpr std::size_t kStateSizes[4] = {kAbsenceSize, kBoardSize, kRosterSize, kStandingSize};

std::size_t FileIndex(const std::string& file) {
  for (std::size_t i = 0; i < 4; ++i) {
    if (file == kStateFiles[i]) return i;
  }
  return 4;
}

std::vector<uint8_t> Encode(const GameState& state, std::size_t index) {
  switch (index) {
    case 0:
      return EncodeAbsence(state.absence);
    case 1:
      return EncodeBoard(state.board);
    case 2:
      return EncodeRoster(state.roster);
    default:
      return EncodeStanding(state.standing);
  }
}

void Decode(const std::vector<uint8_t>& bytes, std::size_t index, GameState& state) {
  switch (index) {
    case 0:
      state.absence =
          DecodeAbsence(std::span<const uint8_t, kAbsenceSize>(bytes.data(), kAbsenceSize));
      break;
    case 1:
      state.board = DecodeBoard(std::span<const uint8_t, kBoardSize>(bytes.data(), kBoardSize));
      break;
    case 2:
      state.roster = DecodeRoster(std::span<const uint8_t, kRosterSize>(bytes.data(), kRosterSize));
      break;
    default:
      state.standing =
          DecodeStanding(std::span<const uint8_t, kStandingSize>(bytes.data(), kStandingSize));
      break;
  }
}

// Reads every state file it can; statuses say how each went.
void ReadAll(int dir_fd, GameState& state, StateStatus (&statuses)[4]) {
  std::vector<uint8_t> bytes;
  for (std::size_t i = 0; i < 4; ++i) {
    statuses[i] = ReadFixedFile(dir_fd, kStateFiles[i], kStateSizes[i], bytes);
    if (statuses[i].ok) Decode(bytes, i, state);
  }
}

// All four files or none: state changes only when every one was read.
StateStatus Snapshot(int dir_fd, GameState& state) {
  GameState read;
  StateStatus statuses[4];
  ReadAll(dir_fd, read, statuses);
  // Reported in the order the door has always opened them.
  for (std::size_t i : {0, 2, 3, 1}) {
    if (!statuses[i].ok) return statuses[i];
  }
  state = read;
  return StateStatus::Ok();
}

}  // namespace

const StateStatus& Transaction::status(const std::string& file) const {
  static const StateStatus kUnknown = StateStatus::Failure("", "is not a state file");
  const std::size_t index = FileIndex(file);
  return index < 4 ? statuses_[index] : kUnknown;
}

StateStatus Transaction::Require(std::initializer_list<const char*> files) const {
  for (const char* file : files) {
    if (const StateStatus& s = status(file); !s.ok) return s;
  }
  return StateStatus::Ok();
}

void Transaction::AddFile(std::string name, std::vector<uint8_t> bytes) {
  extra_.push_back({std::move(name), std::move(bytes)});
}

// The game's lock: flock on pewq.lck, released when destroyed; and the
// folder, open for as long.
class GameStore::Lock {
 public:
  UniqueFd dir;
  UniqueFd file;
};

GameStore::GameStore(std::filesystem::path dir, StoreOptions options)
    : dir_(std::move(dir)), options_(options) {}

StateStatus GameStore::TakeLock(int operation, Deadline deadline, std::chrono::milliseconds wait,
                                std::unique_ptr<Lock>& lock) {
  auto held = std::make_unique<Lock>();
  if (StateStatus s = OpenFolder(dir_, held->dir); !s.ok) return s;
  if (StateStatus s = CheckLocalFolder(held->dir.get(), dir_); !s.ok) return s;
  for (;;) {
    if (StateStatus s = OpenLockFile(held->dir.get(), held->file); !s.ok) return s;
    const int error = LockUntil(held->file.get(), operation, deadline);
    if (error == ETIMEDOUT) {
      StateStatus busy = StateStatus::Failure(
          (std::filesystem::path(FolderName(dir_)) / kLockFile).string(),
          "is held by another program; gave up after " + std::to_string(wait.count()) +
              " ms (a program working on the game may have hung)");
      busy.lockBusy = true;
      return busy;
    }
    if (error != 0) return StateStatus::OsFailure(kLockFile, "cannot be locked", error);
    // The lock means something only on the file at the name: one replaced
    // meanwhile (restored from a backup, removed by hand) is taken afresh.
    struct stat mine {
    }, now{};
    if (::fstat(held->file.get(), &mine) == 0 &&
        ::fstatat(held->dir.get(), kLockFile, &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        mine.st_dev == now.st_dev && mine.st_ino == now.st_ino) {
      break;
    }
    held->file.Reset();
  }
  lock = std::move(held);
  return StateStatus::Ok();
}

StateStatus GameStore::TakeExclusive(LockWait wait, std::unique_ptr<Lock>& lock) {
  const std::chrono::milliseconds limit =
      wait == LockWait::kUnattended ? options_.unattendedWait : options_.lockWait;
  if (StateStatus s = TakeLock(LOCK_EX, std::chrono::steady_clock::now() + limit, limit, lock);
      !s.ok) {
    return s;
  }
  // Whoever takes the lock first puts the folder right.
  return RecoverFileSet(lock->dir.get(), dir_, options_.observer);
}

StateStatus GameStore::Read(GameState& state) {
  const Deadline deadline = std::chrono::steady_clock::now() + options_.lockWait;
  std::unique_ptr<Lock> lock;
  if (StateStatus s = TakeLock(LOCK_SH, deadline, options_.lockWait, lock); !s.ok) return s;
  if (NeedsRecovery(lock->dir.get())) {
    // A crashed program's set: put right under the exclusive lock first.
    lock.reset();
    if (StateStatus s = TakeLock(LOCK_EX, deadline, options_.lockWait, lock); !s.ok) return s;
    if (StateStatus s = RecoverFileSet(lock->dir.get(), dir_, options_.observer); !s.ok) return s;
  }
  return Snapshot(lock->dir.get(), state);
}

StateStatus GameStore::Commit(const ChangeFunction& change, CommitReport* report, LockWait wait) {
  if (report != nullptr) *report = CommitReport{};
  std::unique_ptr<Lock> lock;
  if (StateStatus s = TakeExclusive(wait, lock); !s.ok) return s;

  Transaction t;
  ReadAll(lock->dir.get(), t.state_, t.statuses_);
  // Something planted at a state file's name stops every change, even one
  // that would write all four anew: the folder is not as the game left it.
  for (const StateStatus& s : t.statuses_) {
    if (s.refused) return s;
  }
  t.visits_ = ListVisits(lock->dir.get(), /*remove_stale=*/true);
  // What each file holds now, as the images encode it: a file is written
  // only when its encoding changes.
  const GameState before = t.state_;
  if (change(t) == Decision::kAbort) return StateStatus::Ok();

  std::vector<FileImage> files;
  for (std::size_t i = 0; i < 4; ++i) {
    std::vector<uint8_t> bytes = Encode(t.state_, i);
    const bool changed = bytes != Encode(before, i);
    if (!t.rewriteAll_ && !t.statuses_[i].ok) {
      if (changed) return t.statuses_[i];
      continue;
    }
    if (t.rewriteAll_ || changed) files.push_back({kStateFiles[i], std::move(bytes)});
  }
  for (FileImage& extra : t.extra_) files.push_back(std::move(extra));
  if (StateStatus s = WriteFileSet(lock->dir.get(), dir_, files, options_.observer); !s.ok) {
    return s;
  }
  if (report != nullptr) {
    report->written = !files.empty();
    for (const FileImage& f : files) report->files.push_back(f.name);
  }
  return StateStatus::Ok();
}

StateStatus GameStore::EnterVisit(const VisitInfo& info, std::unique_ptr<Presence>& presence,
                                  GameState* snapshot) {
  std::unique_ptr<Lock> lock;
  if (StateStatus s = TakeExclusive(LockWait::kInteractive, lock); !s.ok) return s;
  if (snapshot != nullptr) {
    if (StateStatus s = Snapshot(lock->dir.get(), *snapshot); !s.ok) return s;
  }
  // Frees the name of a dead process with our pid.
  (void)ListVisits(lock->dir.get(), /*remove_stale=*/true);

  VisitInfo entered = info;
  const std::string base = std::string(kPresencePrefix) + std::to_string(::getpid());
  UniqueFd fd;
  // Another live holder of the same name (a process of the same number in
  // another namespace sharing the folder) gets a numbered neighbour.
  for (int n = 0; n < 100 && !fd.valid(); ++n) {
    entered.file = n == 0 ? base : base + "-" + std::to_string(n);
    fd.Reset(CreateGameFile(lock->dir.get(), entered.file, ""));
    if (!fd.valid() && errno != EEXIST) break;
  }
  if (!fd.valid()) return StateStatus::OsFailure(entered.file, "cannot be created", errno);
  UniqueFd dir_fd(::fcntl(lock->dir.get(), F_DUPFD_CLOEXEC, 0));
  // Nobody else can hold it but a lister looking for a moment, or someone
  // who opened it on purpose: wait for the one, not for the other.
  const int error =
      !dir_fd.valid()
          ? errno
          : LockUntil(fd.get(), LOCK_EX, std::chrono::steady_clock::now() + options_.lockWait);
  if (error != 0) {
    ::unlinkat(lock->dir.get(), entered.file.c_str(), 0);
    return StateStatus::OsFailure(entered.file, "cannot be locked", error);
  }
  presence.reset(new Presence(std::move(dir_fd), std::move(fd), entered));
  if (StateStatus s = presence->Update(entered); !s.ok) {
    presence.reset();
    return s;
  }
  return StateStatus::Ok();
}

}  // namespace pewq
