// Opening a game folder and the files in it the one way the store does:
// never through a link, never blocking on a FIFO or a device, only a regular
// file of the expected size; waiting for a lock only until a deadline; and
// only on a filesystem whose locks hold.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "state/state_files.h"

namespace pewq {

// An open file descriptor, closed when destroyed.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { Reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Reset(int fd = -1);
  // Closes and reports whether the close worked (it can report a late write error).
  bool Close();

 private:
  int fd_ = -1;
};

// The folder as a path the system accepts: an empty one is the working folder.
std::filesystem::path FolderPath(const std::filesystem::path& dir);
// The folder's absolute name, for messages to the sysop.
std::string FolderName(const std::filesystem::path& dir);

// Opens the folder itself (a link to it is the sysop's choice and followed).
// On failure the status names the folder.
[[nodiscard]] StateStatus OpenFolder(const std::filesystem::path& dir, UniqueFd& fd);

// What size a file in the folder must have.
struct SizeRule {
  std::size_t size = 0;
  bool exact = true;  // false: at most size bytes
  static SizeRule Exactly(std::size_t n) { return {n, true}; }
  static SizeRule AtMost(std::size_t n) { return {n, false}; }
};

// Opens name in the folder open as dir_fd with access (O_RDONLY, O_RDWR),
// without following a link and without blocking, and checks that it is a
// regular file of the size rule's size. A link or a file of another kind is
// refused (status.refused), naming the file; a missing file "is missing".
// st receives the file's status when given.
[[nodiscard]] StateStatus OpenGameFile(int dir_fd, const std::string& name, int access,
                                       SizeRule size, UniqueFd& fd, struct stat* st = nullptr);

// Opens the game's lock file (pewq.lck, always empty) in the folder open as
// dir_fd the same way, creating it if need be; read-only where the program
// may not write it (flock needs no write access).
[[nodiscard]] StateStatus OpenLockFile(int dir_fd, UniqueFd& fd);

// The names in the folder open as dir_fd that start with prefix, up to
// limit of them; false when the folder cannot be listed.
bool ListFolder(int dir_fd, std::string_view prefix, std::vector<std::string>& names,
                std::size_t limit = SIZE_MAX);

// Reads exactly bytes.size() bytes from the start of fd.
[[nodiscard]] bool ReadWhole(int fd, uint8_t* data, std::size_t size);

// The name of a network filesystem (nfs, cifs ...) whose locks do not keep
// their meaning for the game (flock is emulated with a process's record
// locks, or not shared between machines), for a statfs f_type; nullptr for
// any other.
const char* NetworkFilesystemName(int64_t type);
// Refuses a folder on such a filesystem, naming it and the filesystem.
[[nodiscard]] StateStatus CheckLocalFolder(int dir_fd, const std::filesystem::path& dir);

using Deadline = std::chrono::steady_clock::time_point;

// Takes flock(operation: LOCK_SH or LOCK_EX) on fd, blocking in the kernel
// until it is granted or the deadline passes (a timer signal to this thread
// ends the wait). Returns 0, ETIMEDOUT, or the errno of a failure.
int LockUntil(int fd, int operation, Deadline deadline);

}  // namespace pewq
