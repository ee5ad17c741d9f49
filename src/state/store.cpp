#include "state/store.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <tuple>
#include <utility>

#include "state/codec.h"
#include "state/save_file.h"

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

// The first failure among all four, in the order the door has always
// opened them; Ok when all were read.
StateStatus FirstFailure(const StateStatus (&statuses)[4]) {
  for (std::size_t i : {0, 2, 3, 1}) {
    if (!statuses[i].ok) return statuses[i];
  }
  return StateStatus::Ok();
}

// All four files or none: state changes only when every one was read.
StateStatus Snapshot(int dir_fd, GameState& state) {
  GameState read;
  StateStatus statuses[4];
  ReadAll(dir_fd, read, statuses);
  if (StateStatus s = FirstFailure(statuses); !s.ok) return s;
  state = read;
  return StateStatus::Ok();
}

// The most saves one set applies: a journal line each.
constexpr std::size_t kMaxSavesPerSet = 256;

// A file name from a listing as a message may show it: no control bytes.
std::string Shown(const std::string& name) {
  std::string shown = name;
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return shown;
}

// Moves a file that is no save out of the way, so that it is neither
// applied nor read again, and says so.
void SetAside(int dir_fd, const std::string& name, std::string why,
              std::vector<std::string>& refused) {
  const std::string aside = RenamedSave(name, kSetAsidePrefix);
  const std::string suffix = "; refused";
  if (why.size() >= suffix.size() &&
      why.compare(why.size() - suffix.size(), suffix.size(), suffix) == 0) {
    why.resize(why.size() - suffix.size());
  }
  if (::renameat2(dir_fd, name.c_str(), dir_fd, aside.c_str(), RENAME_NOREPLACE) == 0) {
    refused.push_back(Shown(name) + " " + why + "; refused and set aside as " + Shown(aside));
  } else {
    refused.push_back(Shown(name) + " " + why + "; refused and left where it is (" + Shown(aside) +
                      ": " + std::strerror(errno) + ")");
  }
}

struct PendingSave {
  std::string name;
  int64_t madeAt = 0;
};

// The finished visits' saves waiting in the folder, oldest first. Whatever
// has a save's name and is not one (a link, a FIFO, the wrong size or
// header) is set aside. One this program may not read is left for another.
std::vector<PendingSave> ListPendingSaves(int dir_fd, std::vector<std::string>& refused) {
  std::vector<std::string> names;
  std::vector<PendingSave> pending;
  ListFolder(dir_fd, kSavePrefix, names);
  for (const std::string& name : names) {
    if (!IsSaveName(name)) {
      SetAside(dir_fd, name, "is not named as a save file is", refused);
      continue;
    }
    UniqueFd fd;
    const StateStatus s =
        OpenGameFile(dir_fd, name, O_RDONLY, SizeRule::Exactly(kSaveFileSize), fd);
    if (!s.ok) {
      if (s.refused || s.errorNumber == 0) SetAside(dir_fd, name, s.message, refused);
      continue;
    }
    uint8_t head[kSaveHeaderSize];
    SaveHeader header;
    std::string why;
    if (!ReadWhole(fd.get(), head, sizeof head)) continue;
    if (!DecodeSaveHeader(head, header, why)) {
      SetAside(dir_fd, name, why, refused);
      continue;
    }
    pending.push_back({name, header.madeAt});
  }
  std::sort(pending.begin(), pending.end(), [](const PendingSave& a, const PendingSave& b) {
    return std::tie(a.madeAt, a.name) < std::tie(b.madeAt, b.name);
  });
  return pending;
}

// Reads a pending save whole; a damaged one is set aside. door_waits: its
// door still holds it (PublishSaveFile), waiting for the lock.
bool ReadPendingSave(int dir_fd, const std::string& name, VisitSave& save, uint64_t& checksum,
                     struct stat& st, bool& door_waits, std::vector<std::string>& refused) {
  UniqueFd fd;
  const StateStatus s =
      OpenGameFile(dir_fd, name, O_RDONLY, SizeRule::Exactly(kSaveFileSize), fd, &st);
  if (!s.ok) {
    if (s.refused || s.errorNumber == 0) SetAside(dir_fd, name, s.message, refused);
    return false;
  }
  std::vector<uint8_t> bytes(kSaveFileSize);
  if (!ReadWhole(fd.get(), bytes.data(), bytes.size())) return false;
  int64_t made_at = 0;
  std::string why;
  if (!DecodeSave(bytes, save, made_at, why)) {
    SetAside(dir_fd, name, why, refused);
    return false;
  }
  checksum = Checksum(bytes);
  door_waits = ::flock(fd.get(), LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  return true;
}

// Removes what is left of saves found lost whose doors are gone (their
// lock went with them); a door still waiting holds its own.
void SweepLostSaves(int dir_fd) {
  std::vector<std::string> names;
  ListFolder(dir_fd, kLostPrefix, names);
  for (const std::string& name : names) {
    UniqueFd fd;
    struct stat st {};
    if (!OpenGameFile(dir_fd, name, O_RDONLY, SizeRule::Exactly(kSaveFileSize), fd, &st).ok ||
        ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
      continue;
    }
    struct stat now {};
    if (::fstatat(dir_fd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        now.st_dev == st.st_dev && now.st_ino == st.st_ino) {
      ::unlinkat(dir_fd, name.c_str(), 0);
    }
  }
}

bool SameFile(int dir_fd, const std::string& name, const struct stat& file) {
  struct stat st {};
  return ::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
         st.st_dev == file.st_dev && st.st_ino == file.st_ino;
}

int64_t NanosecondsNow() {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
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

StateStatus Transaction::ReadFile(const std::string& name, std::size_t max_size,
                                  std::vector<uint8_t>& bytes, bool& exists) const {
  bytes.clear();
  exists = false;
  UniqueFd fd;
  struct stat st {};
  StateStatus s = OpenGameFile(dirFd_, name, O_RDONLY, SizeRule::AtMost(max_size), fd, &st);
  if (!s.ok) return s.errorNumber == ENOENT ? StateStatus::Ok() : s;
  exists = true;
  bytes.resize(static_cast<std::size_t>(st.st_size));
  if (!ReadWhole(fd.get(), bytes.data(), bytes.size())) {
    bytes.clear();
    return StateStatus::OsFailure(name, "cannot be read", errno);
  }
  return StateStatus::Ok();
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
  return TakeExclusiveUntil(std::chrono::steady_clock::now() + limit, limit, lock);
}

StateStatus GameStore::TakeExclusiveUntil(Deadline deadline, std::chrono::milliseconds wait,
                                          std::unique_ptr<Lock>& lock) {
  if (StateStatus s = TakeLock(LOCK_EX, deadline, wait, lock); !s.ok) return s;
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

// A saving door's own save: a file it published, or (where the folder
// takes none) the save itself, applied from memory.
struct GameStore::OwnSave {
  const VisitSave* save = nullptr;
  UniqueFd fd;  // the published file, locked; invalid when applied from memory
  std::string name;
  struct stat st {};
  // What the commit found.
  bool done = false;
  bool byAnother = false;
  MergeReport merge;
  int savesInCommit = 0;

  // Under the lock, once its file is no longer at its name: another
  // program's set consumed it (or found the player gone, and left it under
  // the lost name), or it was refused.
  StateStatus SettleGone(int dir_fd) {
    const std::string lost = RenamedSave(name, kLostPrefix);
    const std::string aside = RenamedSave(name, kSetAsidePrefix);
    struct stat now {};
    if (SameFile(dir_fd, lost, st)) {
      ::unlinkat(dir_fd, lost.c_str(), 0);
      merge.ownSlotDropped = true;
    } else if (SameFile(dir_fd, aside, st)) {
      return StateStatus::Failure(name, "was refused and set aside as " + aside);
    } else if (::fstat(fd.get(), &now) != 0 || now.st_nlink != 0) {
      return StateStatus::Failure(name, "was taken out of the game folder unapplied");
    }
    done = true;
    byAnother = true;
    return StateStatus::Ok();
  }
};

StateStatus GameStore::Commit(const ChangeFunction& change, CommitReport* report, LockWait wait) {
  if (report != nullptr) *report = CommitReport{};
  std::unique_ptr<Lock> lock;
  if (StateStatus s = TakeExclusive(wait, lock); !s.ok) return s;
  return CommitLocked(*lock, change, report, nullptr);
}

StateStatus GameStore::CommitLocked(Lock& lock, const ChangeFunction& change, CommitReport* report,
                                    OwnSave* own) {
  const int dir_fd = lock.dir.get();
  CommitReport own_report;
  CommitReport& out = report != nullptr ? *report : own_report;
  out = CommitReport{};

  Transaction t;
  t.dirFd_ = dir_fd;
  ReadAll(dir_fd, t.state_, t.statuses_);
  // Something planted at a state file's name stops every change, even one
  // that would write all four anew: the folder is not as the game left it.
  for (const StateStatus& s : t.statuses_) {
    if (s.refused) return s;
  }
  t.visits_ = ListVisits(dir_fd, /*remove_stale=*/true);
  // What each file holds now, as the images encode it: a file is written
  // only when its encoding changes.
  const GameState before = t.state_;
  StateStatus unread = FirstFailure(t.statuses_);

  SweepLostSaves(dir_fd);
  std::vector<PendingSave> pending = ListPendingSaves(dir_fd, out.refusedSaves);
  auto is_own = [&](const PendingSave& p) {
    return own != nullptr && own->fd.valid() && p.name == own->name &&
           SameFile(dir_fd, p.name, own->st);
  };
  const bool own_listed = std::any_of(pending.begin(), pending.end(), is_own);
  if (pending.size() > kMaxSavesPerSet) pending.resize(kMaxSavesPerSet);
  const bool own_waiting = std::any_of(pending.begin(), pending.end(), is_own);  // in this set
  if (own != nullptr && own->fd.valid() && !own_listed) {
    // Still there, yet not listed: this program cannot read it.
    if (SameFile(dir_fd, own->name, own->st)) {
      return StateStatus::Failure(own->name, "could not be read back to be applied");
    }
    if (StateStatus s = own->SettleGone(dir_fd); !s.ok) return s;
  }

  // The saves first, oldest first, onto the files as they are: as if each
  // had committed alone, one after another.
  std::vector<ConsumedSave> consumed;
  if (unread.ok) {
    for (const PendingSave& p : pending) {
      VisitSave save;
      ConsumedSave c;
      c.name = p.name;
      struct stat st {};
      bool door_waits = false;
      if (!ReadPendingSave(dir_fd, p.name, save, c.checksum, st, door_waits, out.refusedSaves)) {
        continue;
      }
      const MergeReport merged = ApplySave(t.state_, save);
      if (own != nullptr && own->fd.valid() && p.name == own->name && st.st_dev == own->st.st_dev &&
          st.st_ino == own->st.st_ino) {
        own->done = true;
        own->merge = merged;
      } else {
        // A door still waiting learns of it from the lost name.
        c.lost = merged.ownSlotDropped && door_waits;
      }
      consumed.push_back(std::move(c));
    }
    if (own != nullptr && !own->fd.valid()) {
      own->merge = ApplySave(t.state_, *own->save);
      own->done = true;
      if (own->save->alsoInSet && !own->merge.ownSlotDropped) {
        if (StateStatus s = own->save->alsoInSet(t); !s.ok) return s;
      }
    }
    if (own_waiting && !own->done) {
      return StateStatus::Failure(own->name, "could not be read back to be applied");
    }
  } else if (own != nullptr && !own->done) {
    return unread;
  }
  const GameState with_saves = t.state_;

  const Decision decision = change(t);
  if (decision == Decision::kAbort) t.state_ = with_saves;
  const bool rewrite = decision == Decision::kWrite && t.rewriteAll_;
  if (rewrite && !unread.ok) {
    // A new game over files that could not be read: the old game's saves
    // go with them.
    for (const PendingSave& p : pending) {
      VisitSave ignored;
      ConsumedSave c;
      c.name = p.name;
      struct stat st {};
      bool door_waits = false;
      if (ReadPendingSave(dir_fd, p.name, ignored, c.checksum, st, door_waits, out.refusedSaves)) {
        consumed.push_back(std::move(c));
      }
    }
  }

  std::vector<FileImage> files;
  for (std::size_t i = 0; i < 4; ++i) {
    std::vector<uint8_t> bytes = Encode(t.state_, i);
    const bool changed = bytes != Encode(before, i);
    if (!rewrite && !t.statuses_[i].ok) {
      if (changed) return t.statuses_[i];
      continue;
    }
    if (rewrite || changed) files.push_back({kStateFiles[i], std::move(bytes)});
  }
  if (decision == Decision::kWrite) {
    for (FileImage& extra : t.extra_) files.push_back(std::move(extra));
  }
  if (StateStatus s = WriteFileSet(dir_fd, dir_, files, options_.observer, consumed); !s.ok) {
    return s;
  }
  out.written = !files.empty();
  for (const FileImage& f : files) out.files.push_back(f.name);
  out.savesApplied = static_cast<int>(consumed.size());
  if (own != nullptr && own->done && !own->byAnother) {
    own->savesInCommit = static_cast<int>(consumed.size()) + (own->fd.valid() ? 0 : 1);
  }
  return StateStatus::Ok();
}

StateStatus GameStore::SaveVisit(const VisitSave& save, SaveOutcome& outcome) {
  outcome = SaveOutcome{};
  const auto began = std::chrono::steady_clock::now();
  OwnSave own;
  own.save = &save;
  UniqueFd dir_fd;
  if (StateStatus s = OpenFolder(dir_, dir_fd); !s.ok) return s;
  if (StateStatus s = CheckLocalFolder(dir_fd.get(), dir_); !s.ok) return s;
  // Files of its own in the set: only a commit of its own carries them.
  if (options_.saveFiles && !save.alsoInSet &&
      PublishSaveFile(dir_fd.get(), EncodeSave(save, NanosecondsNow()), own.fd, own.name,
                      options_.observer) &&
      ::fstat(own.fd.get(), &own.st) != 0) {
    ::unlinkat(dir_fd.get(), own.name.c_str(), 0);
    own.fd.Reset();
  }
  // A save that failed goes back out of the folder: nothing of the visit
  // is saved, as the door then says.
  auto withdraw = [&] {
    if (own.fd.valid() && SameFile(dir_fd.get(), own.name, own.st)) {
      ::unlinkat(dir_fd.get(), own.name.c_str(), 0);
    }
  };
  const std::chrono::milliseconds limit = options_.unattendedWait;
  const Deadline deadline = began + limit;
  std::unique_ptr<Lock> lock;
  StateStatus status = StateStatus::Ok();
  if (own.fd.valid()) {
    // Held: most likely by a door applying this save with others. A shared
    // lock, granted to all the doors waiting once that commit is done, tells
    // each whether it was, with no commit of its own.
    status = TakeLock(LOCK_EX, std::chrono::steady_clock::now(), limit, lock);
    if (status.lockBusy) {
      status = TakeLock(LOCK_SH, deadline, limit, lock);
      if (status.ok && !SameFile(lock->dir.get(), own.name, own.st)) {
        outcome.lockWait = std::chrono::steady_clock::now() - began;
        if (StateStatus s = own.SettleGone(lock->dir.get()); !s.ok) return s;
        outcome.ownSlotDropped = own.merge.ownSlotDropped;
        outcome.byAnother = true;
        return StateStatus::Ok();
      }
      lock.reset();
      if (status.ok) status = TakeLock(LOCK_EX, deadline, limit, lock);
    }
    if (status.ok) status = RecoverFileSet(lock->dir.get(), dir_, options_.observer);
  } else {
    status = TakeExclusiveUntil(deadline, limit, lock);
  }
  outcome.lockWait = std::chrono::steady_clock::now() - began;
  // More saves waiting than one set holds: sets follow until it is in one.
  while (status.ok && !own.done) {
    CommitReport report;
    // kWrite only to write the files the save added: it changes nothing.
    const Decision decision = save.alsoInSet ? Decision::kWrite : Decision::kAbort;
    status = CommitLocked(
        *lock, [decision](Transaction&) { return decision; }, &report, &own);
    outcome.refusedSaves.insert(outcome.refusedSaves.end(), report.refusedSaves.begin(),
                                report.refusedSaves.end());
  }
  if (!status.ok) {
    withdraw();
    return status;
  }
  outcome.ownSlotDropped = own.merge.ownSlotDropped;
  outcome.byAnother = own.byAnother;
  outcome.savesInCommit = own.savesInCommit;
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

namespace {

class StopAtStep : public CommitObserver {
 public:
  explicit StopAtStep(std::string step) : step_(std::move(step)) {}
  void Step(std::string_view step) override {
    if (step == step_) ::raise(SIGSTOP);
  }

 private:
  std::string step_;
};

}  // namespace

std::unique_ptr<CommitObserver> CommitStopFromEnvironment() {
  const char* step = std::getenv("PEWQ_COMMIT_STOP_AT");
  if (step == nullptr || *step == '\0') return nullptr;
  return std::make_unique<StopAtStep>(step);
}

}  // namespace pewq
