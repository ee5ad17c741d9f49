#include "state/store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <thread>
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
void ReadAll(const std::filesystem::path& dir, GameState& state, StateStatus (&statuses)[4]) {
  std::vector<uint8_t> bytes;
  for (std::size_t i = 0; i < 4; ++i) {
    statuses[i] = ReadFixedFile(dir, kStateFiles[i], kStateSizes[i], bytes);
    if (statuses[i].ok) Decode(bytes, i, state);
  }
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

// The commit lock: flock on pewq.lck, released when destroyed.
class GameStore::Lock {
 public:
  explicit Lock(int fd) : fd_(fd) {}
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;
  ~Lock() { ::close(fd_); }

 private:
  int fd_;
};

GameStore::GameStore(std::filesystem::path dir, StoreOptions options)
    : dir_(std::move(dir)), options_(options) {}

StateStatus GameStore::TakeLock(std::unique_ptr<Lock>& lock) {
  const int fd = OpenLockFile(dir_);
  if (fd < 0) return StateStatus::OsFailure(kLockFile, "cannot be opened", errno);
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + options_.lockWait;
  // Commits take milliseconds: poll briefly at first, then less often.
  auto pause = std::chrono::microseconds(200);
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) break;
    const int error = errno;
    if (error == EINTR) continue;
    if (error != EWOULDBLOCK) {
      ::close(fd);
      return StateStatus::OsFailure(kLockFile, "cannot be locked", error);
    }
    const auto now = Clock::now();
    if (now >= deadline) {
      ::close(fd);
      std::error_code ignored;
      const std::filesystem::path folder =
          std::filesystem::absolute(dir_.empty() ? "." : dir_, ignored).lexically_normal();
      StateStatus busy = StateStatus::Failure(
          (folder / kLockFile).string(),
          "is held by another program; gave up after " +
              std::to_string(
                  std::chrono::duration_cast<std::chrono::milliseconds>(options_.lockWait)
                      .count()) +
              " ms (a program working on the game may have hung)");
      busy.lockBusy = true;
      return busy;
    }
    std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::microseconds(20000));
  }
  lock = std::make_unique<Lock>(fd);
  // Whoever takes the lock first puts the folder right.
  return RecoverFileSet(dir_, options_.observer);
}

StateStatus GameStore::Read(GameState& state) {
  std::unique_ptr<Lock> lock;
  if (StateStatus s = TakeLock(lock); !s.ok) return s;
  GameState read;
  StateStatus statuses[4];
  ReadAll(dir_, read, statuses);
  // Reported in the order the door has always opened them.
  for (std::size_t i : {0, 2, 3, 1}) {
    if (!statuses[i].ok) return statuses[i];
  }
  state = read;
  return StateStatus::Ok();
}

StateStatus GameStore::Commit(const ChangeFunction& change, CommitReport* report) {
  if (report != nullptr) *report = CommitReport{};
  std::unique_ptr<Lock> lock;
  if (StateStatus s = TakeLock(lock); !s.ok) return s;

  Transaction t;
  ReadAll(dir_, t.state_, t.statuses_);
  t.visits_ = ListVisits(dir_, /*remove_stale=*/true);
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
  if (StateStatus s = WriteFileSet(dir_, files, options_.observer); !s.ok) return s;
  if (report != nullptr) {
    report->written = !files.empty();
    for (const FileImage& f : files) report->files.push_back(f.name);
  }
  return StateStatus::Ok();
}

StateStatus GameStore::EnterVisit(const VisitInfo& info, std::unique_ptr<Presence>& presence) {
  std::unique_ptr<Lock> lock;
  if (StateStatus s = TakeLock(lock); !s.ok) return s;
  (void)ListVisits(dir_, /*remove_stale=*/true);  // frees the name of a dead process with our pid

  const int dir_fd = ::open(dir_.empty() ? "." : dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return StateStatus::OsFailure(dir_.string(), "cannot be opened", errno);
  VisitInfo entered = info;
  const std::string base = std::string(kPresencePrefix) + std::to_string(::getpid());
  int fd = -1;
  // Another live holder of the same name (a process of the same number in
  // another namespace sharing the folder) gets a numbered neighbour.
  for (int n = 0; n < 100 && fd < 0; ++n) {
    entered.file = n == 0 ? base : base + "-" + std::to_string(n);
    fd = CreateGameFile(dir_fd, entered.file, "");
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    const int error = errno;
    ::close(dir_fd);
    return StateStatus::OsFailure(entered.file, "cannot be created", error);
  }
  // Nobody else can hold it yet: listers only look, and remove nothing while
  // this program holds the commit lock.
  while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  presence.reset(new Presence(dir_fd, fd, entered));
  if (StateStatus s = presence->Update(entered); !s.ok) {
    presence.reset();
    return s;
  }
  return StateStatus::Ok();
}

}  // namespace pewq
