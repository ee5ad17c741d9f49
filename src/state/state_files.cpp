#include "state/state_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "state/codec.h"
#include "state/file_set.h"
#include "state/folder.h"

namespace pewq {

StateStatus StateStatus::Failure(std::string file, std::string message, int errorNumber) {
  StateStatus status;
  status.ok = false;
  status.file = std::move(file);
  status.message = std::move(message);
  status.errorNumber = errorNumber;
  return status;
}

StateStatus StateStatus::OsFailure(std::string file, const std::string& what, int errorNumber) {
  return Failure(std::move(file), what + ": " + std::strerror(errorNumber), errorNumber);
}

std::string StateStatus::Describe() const {
  if (ok) return "ok";
  return file + " " + message;
}

StateStatus LoadGameState(const std::filesystem::path& dir, GameState& state) {
  if (StateStatus s = RecoverFileSet(dir); !s.ok) return s;
  // Read all three before touching state, so a failed load changes nothing.
  std::vector<uint8_t> absence, roster, standing;
  if (StateStatus s = ReadFixedFile(dir, kAbsenceFile, kAbsenceSize, absence); !s.ok) return s;
  if (StateStatus s = ReadFixedFile(dir, kPlayerFile, kRosterSize, roster); !s.ok) return s;
  if (StateStatus s = ReadFixedFile(dir, kStandingFile, kStandingSize, standing); !s.ok) return s;
  state.roster = DecodeRoster(std::span<const uint8_t, kRosterSize>(roster.data(), kRosterSize));
  state.standing =
      DecodeStanding(std::span<const uint8_t, kStandingSize>(standing.data(), kStandingSize));
  state.absence =
      DecodeAbsence(std::span<const uint8_t, kAbsenceSize>(absence.data(), kAbsenceSize));
  return StateStatus::Ok();
}

StateStatus LoadMessageBoard(const std::filesystem::path& dir, MessageBoard& board) {
  std::vector<uint8_t> bytes;
  if (StateStatus s = ReadFixedFile(dir, kBoardFile, kBoardSize, bytes); !s.ok) return s;
  board = DecodeBoard(std::span<const uint8_t, kBoardSize>(bytes.data(), kBoardSize));
  return StateStatus::Ok();
}

StateStatus SaveGameState(const std::filesystem::path& dir, const GameState& state) {
  return WriteFileSet(dir, {
                               {kAbsenceFile, EncodeAbsence(state.absence)},
                               {kBoardFile, EncodeBoard(state.board)},
                               {kPlayerFile, EncodeRoster(state.roster)},
                               {kStandingFile, EncodeStanding(state.standing)},
                           });
}

int OpenLockFile(const std::filesystem::path& dir) {
  UniqueFd dir_fd, fd;
  StateStatus s = OpenFolder(dir, dir_fd);
  if (s.ok) s = OpenLockFile(dir_fd.get(), fd);
  if (!s.ok) {
    errno = s.errorNumber != 0 ? s.errorNumber : EINVAL;
    return -1;
  }
  return fd.Release();
}

GameLock::~GameLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the only descriptor releases the lock
}

std::unique_ptr<GameLock> GameLock::TryAcquire(const std::filesystem::path& dir) {
  return TryAcquire(dir, nullptr);
}

std::unique_ptr<GameLock> GameLock::TryAcquire(const std::filesystem::path& dir, int* errorNumber) {
  if (errorNumber != nullptr) *errorNumber = 0;
  const int fd = OpenLockFile(dir);
  if (fd < 0) {
    if (errorNumber != nullptr) *errorNumber = errno;
    return nullptr;
  }
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    const int error = errno;
    ::close(fd);
    if (errorNumber != nullptr) *errorNumber = error == EWOULDBLOCK ? 0 : error;
    return nullptr;
  }
  return std::unique_ptr<GameLock>(new GameLock(fd));
}

std::unique_ptr<GameLock> GameLock::Acquire(const std::filesystem::path& dir,
                                            std::chrono::milliseconds timeout) {
  return Acquire(dir, timeout, nullptr);
}

std::unique_ptr<GameLock> GameLock::Acquire(const std::filesystem::path& dir,
                                            std::chrono::milliseconds timeout, int* errorNumber) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + timeout;
  constexpr auto kPoll = std::chrono::milliseconds(100);
  for (;;) {
    int error = 0;
    if (auto lock = TryAcquire(dir, &error)) return lock;
    if (errorNumber != nullptr) *errorNumber = error;
    if (error != 0) return nullptr;  // no lock file: waiting will not help
    const auto now = Clock::now();
    if (now >= deadline) return nullptr;
    std::this_thread::sleep_for(std::min<Clock::duration>(kPoll, deadline - now));
  }
}

}  // namespace pewq
