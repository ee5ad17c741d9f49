#include "state/folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "state/file_set.h"

namespace pewq {

void UniqueFd::Reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

bool UniqueFd::Close() { return ::close(Release()) == 0; }

std::filesystem::path FolderPath(const std::filesystem::path& dir) {
  return dir.empty() ? std::filesystem::path(".") : dir;
}

std::string FolderName(const std::filesystem::path& dir) {
  std::error_code ignored;
  std::filesystem::path folder = std::filesystem::absolute(FolderPath(dir), ignored);
  folder = folder.lexically_normal();
  if (!folder.has_filename() && folder.has_parent_path()) folder = folder.parent_path();
  return folder.string();
}

StateStatus OpenFolder(const std::filesystem::path& dir, UniqueFd& fd) {
  fd.Reset(::open(FolderPath(dir).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return StateStatus::OsFailure(FolderName(dir), "cannot be opened", errno);
  return StateStatus::Ok();
}

namespace {

const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "not a plain file";
}

StateStatus Refused(const std::string& name, const std::string& why, int error) {
  StateStatus s = StateStatus::Failure(name, why + "; refused", error);
  s.refused = true;
  return s;
}

}  // namespace

StateStatus OpenGameFile(int dir_fd, const std::string& name, int access, SizeRule size,
                         UniqueFd& fd, struct stat* st) {
  // O_NONBLOCK: a FIFO opens at once (and is refused below) instead of
  // waiting for a writer; O_NOCTTY: a terminal never becomes ours.
  fd.Reset(::openat(dir_fd, name.c_str(), access | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid()) {
    const int error = errno;
    if (error == ENOENT) return StateStatus::Failure(name, "is missing", error);
    if (error == ELOOP) return Refused(name, "is a symbolic link", error);
    if (error == EISDIR) return Refused(name, "is a folder, not a regular file", error);
    if (error == ENXIO) return Refused(name, "is a FIFO", 0);  // opened for writing
    return StateStatus::OsFailure(name, "cannot be opened", error);
  }
  struct stat own {};
  struct stat& info = st != nullptr ? *st : own;
  if (::fstat(fd.get(), &info) != 0) return StateStatus::OsFailure(name, "cannot be read", errno);
  if (!S_ISREG(info.st_mode)) {
    const int error = S_ISDIR(info.st_mode) ? EISDIR : 0;
    fd.Reset();
    return Refused(name, std::string("is ") + KindOf(info.st_mode) + ", not a regular file", error);
  }
  const auto actual = static_cast<std::size_t>(info.st_size);
  const std::string bytes = std::to_string(actual) + " bytes, ";
  if (size.exact && actual < size.size) {
    fd.Reset();
    return StateStatus::Failure(name,
                                "is too short: " + bytes + "needs " + std::to_string(size.size));
  }
  if (actual > size.size) {
    fd.Reset();
    return StateStatus::Failure(
        name,
        "is too long: " + bytes + (size.exact ? "needs " : "at most ") + std::to_string(size.size));
  }
  return StateStatus::Ok();
}

StateStatus OpenLockFile(int dir_fd, UniqueFd& fd) {
  // The lock file is never removed: removing it would let a waiting program
  // lock a file that no longer has a name while a newcomer locks a new one.
  for (int attempt = 0;; ++attempt) {
    StateStatus s = OpenGameFile(dir_fd, kLockFile, O_RDWR, SizeRule::Exactly(0), fd);
    if (!s.ok && (s.errorNumber == EACCES || s.errorNumber == EROFS)) {
      s = OpenGameFile(dir_fd, kLockFile, O_RDONLY, SizeRule::Exactly(0), fd);
    }
    if (s.ok || s.errorNumber != ENOENT || attempt == 1) return s;
    fd.Reset(CreateGameFile(dir_fd, kLockFile, ""));
    if (fd.valid()) return StateStatus::Ok();
    if (errno != EEXIST) return StateStatus::OsFailure(kLockFile, "cannot be created", errno);
  }
}

bool ListFolder(int dir_fd, std::string_view prefix, std::vector<std::string>& names,
                std::size_t limit) {
  // Its own descriptor: a dup would share (and move) the folder's position.
  UniqueFd list(::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  DIR* listing = list.valid() ? ::fdopendir(list.get()) : nullptr;
  if (listing == nullptr) return false;
  (void)list.Release();  // the listing owns it now
  while (names.size() < limit) {
    const dirent* entry = ::readdir(listing);
    if (entry == nullptr) break;
    if (std::string_view(entry->d_name).rfind(prefix, 0) == 0) names.emplace_back(entry->d_name);
  }
  ::closedir(listing);
  return true;
}

bool ReadWhole(int fd, uint8_t* data, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::pread(fd, data + got, size - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;  // shrank since it was checked
      return false;
    }
    got += static_cast<std::size_t>(n);
  }
  return true;
}

const char* NetworkFilesystemName(int64_t type) {
  // The magic numbers of linux/magic.h and the filesystems' own headers.
  static constexpr struct {
    int64_t magic;
    const char* name;
  } kNetwork[] = {
      {0x6969, "NFS"},      {0x517B, "SMB"},           {0xFF534D42, "CIFS"},
      {0xFE534D42, "SMB2"}, {0x564C, "NetWare (NCP)"}, {0x73757245, "Coda"},
      {0x5346414F, "AFS"},  {0x6B414653, "AFS"},       {0x01021997, "9P"},
  };
  for (const auto& fs : kNetwork) {
    if (fs.magic == type) return fs.name;
  }
  return nullptr;
}

StateStatus CheckLocalFolder(int dir_fd, const std::filesystem::path& dir) {
  struct statfs fs {};
  if (::fstatfs(dir_fd, &fs) != 0) {
    return StateStatus::OsFailure(FolderName(dir), "cannot be examined", errno);
  }
  // The cast keeps the magic's bits whatever the width of f_type.
  const char* network = NetworkFilesystemName(static_cast<uint32_t>(fs.f_type));
  if (network == nullptr) return StateStatus::Ok();
  StateStatus s = StateStatus::Failure(
      FolderName(dir), std::string("is on a network filesystem (") + network +
                           "), where the game's locks do not hold; keep the game folder on a"
                           " local disk");
  s.refused = true;
  return s;
}

namespace {

void Interrupted(int) {}

// The signal that ends a lock wait at its deadline. Its handler does
// nothing; installed without SA_RESTART, it makes the wait return EINTR.
int DeadlineSignal() {
  static const int signo = [] {
    const int s = SIGRTMAX - 2;
    struct sigaction action {};
    action.sa_handler = Interrupted;
    sigemptyset(&action.sa_mask);
    ::sigaction(s, &action, nullptr);
    return s;
  }();
  return signo;
}

}  // namespace

int LockUntil(int fd, int operation, Deadline deadline) {
  while (::flock(fd, operation | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return errno;
    // Held: wait in the kernel, with a timer for this thread at the deadline.
    const int signo = DeadlineSignal();
    struct sigevent event {};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = signo;
    event._sigev_un._tid = static_cast<pid_t>(::syscall(SYS_gettid));
    timer_t timer{};
    if (::timer_create(CLOCK_MONOTONIC, &event, &timer) != 0) return errno;
    sigset_t only{}, saved{};
    sigemptyset(&only);
    sigaddset(&only, signo);
    ::pthread_sigmask(SIG_UNBLOCK, &only, &saved);
    int result = 0;
    for (;;) {
      const auto left = deadline - std::chrono::steady_clock::now();
      if (left <= std::chrono::steady_clock::duration::zero()) {
        result = ETIMEDOUT;
        break;
      }
      const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count() + 1;
      // It fires again every 10 ms after the deadline: a signal that came
      // just before the wait began cannot leave it waiting.
      struct itimerspec when {};
      when.it_value.tv_sec = static_cast<time_t>(ns / 1000000000);
      when.it_value.tv_nsec = static_cast<long>(ns % 1000000000);
      when.it_interval.tv_nsec = 10000000;
      if (::timer_settime(timer, 0, &when, nullptr) != 0) {
        result = errno;
        break;
      }
      if (::flock(fd, operation) == 0) break;
      if (errno != EINTR) {
        result = errno;
        break;
      }
    }
    // A signal of it still pending arrives, harmlessly, as this returns.
    ::timer_delete(timer);
    ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    return result;
  }
  return 0;
}

}  // namespace pewq
