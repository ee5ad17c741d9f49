#include "state/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace pewq {

namespace {

std::function<void(std::string_view)>& SaveStepHook() {
  static std::function<void(std::string_view)> hook;
  return hook;
}

void Step(const char* what, const std::string& name) {
  if (SaveStepHook()) SaveStepHook()(std::string(what) + " " + name);
}

StateStatus Error(const std::string& name, const std::string& what, int error) {
  return StateStatus::OsFailure(name, what, error);
}

bool WriteAll(int fd, const uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// A rename is only durable once the folder itself is flushed.
void SyncDirectory(const std::filesystem::path& dir) {
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

void SetSaveStepHookForTesting(std::function<void(std::string_view step)> hook) {
  SaveStepHook() = std::move(hook);
}

StateStatus ReadFixedFile(const std::filesystem::path& dir, const std::string& name,
                          std::size_t size, std::vector<uint8_t>& bytes) {
  const std::filesystem::path path = dir / name;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT) return StateStatus::Failure(name, "is missing", error);
    return Error(name, "cannot be opened", error);
  }
  bytes.assign(size, 0);
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, bytes.data() + got, size - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      return Error(name, "cannot be read", error);
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (got < size) {
    return StateStatus::Failure(
        name, "is too short: " + std::to_string(got) + " bytes, needs " + std::to_string(size));
  }
  return StateStatus::Ok();
}

AtomicFile::~AtomicFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!temp_.empty()) ::unlink(temp_.c_str());
}

StateStatus AtomicFile::Fail(const std::string& what, int error) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
  return Error(name_, what, error);
}

StateStatus AtomicFile::Open(const std::filesystem::path& dir, const std::string& name) {
  dir_ = dir;
  name_ = name;
  const std::filesystem::path target = dir / name;
  temp_ = dir / (name + ".tmp");
  // A temporary file left by a killed run is simply overwritten; the game
  // lock keeps two programs from saving at once.
  fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    const int error = errno;
    temp_.clear();
    return Fail("cannot be created", error);
  }
  // The old file was rewritten in place, keeping its permissions; the
  // replacement keeps them too.
  struct stat old {};
  if (::stat(target.c_str(), &old) == 0) ::fchmod(fd_, old.st_mode & 07777);
  Step("open", name_);
  return StateStatus::Ok();
}

StateStatus AtomicFile::Write(std::span<const uint8_t> bytes) {
  if (fd_ < 0) return Fail("cannot be written", EBADF);
  const std::size_t half = SaveStepHook() ? bytes.size() / 2 : bytes.size();
  if (!WriteAll(fd_, bytes.data(), half)) return Fail("cannot be written", errno);
  Step("partial", name_);
  if (!WriteAll(fd_, bytes.data() + half, bytes.size() - half)) {
    return Fail("cannot be written", errno);
  }
  if (::fsync(fd_) != 0) return Fail("cannot be written", errno);
  if (::close(fd_) != 0) {
    fd_ = -1;
    return Fail("cannot be written", errno);
  }
  fd_ = -1;
  written_ = true;
  Step("written", name_);
  return StateStatus::Ok();
}

StateStatus AtomicFile::Commit() {
  if (!written_ || temp_.empty()) return Fail("cannot be written", EBADF);
  const std::filesystem::path target = dir_ / name_;
  if (::rename(temp_.c_str(), target.c_str()) != 0) return Fail("cannot be replaced", errno);
  temp_.clear();
  SyncDirectory(dir_);
  Step("renamed", name_);
  return StateStatus::Ok();
}

StateStatus WriteFilesSafely(const std::filesystem::path& dir, const std::vector<FileImage>& files) {
  std::vector<AtomicFile> pending(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (StateStatus s = pending[i].Open(dir, files[i].name); !s.ok) return s;
    if (StateStatus s = pending[i].Write(files[i].bytes); !s.ok) return s;
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (StateStatus s = pending[i].Commit(); !s.ok) return s;
  }
  return StateStatus::Ok();
}

}  // namespace pewq
