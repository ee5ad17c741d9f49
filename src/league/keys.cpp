/*
 * Keeps a board's signing key in a file of 64 raw bytes, a 32-byte seed followed by its public
 * key. CreateKeyFile completes a new file beside the target and only then gives it the real name;
 * ReadKeyFile accepts nothing but a plain file of that size, closed to other users, whose halves
 * match. Both answer with a KeyResult that holds either the key or a message, so callers should
 * test for the key.
 */
#include "league/keys.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace pewq::league {

namespace {

KeyResult Failure(const std::filesystem::path& path, const std::string& what, int error_number) {
  return {std::nullopt, path.string() + ": " + what + ": " + std::strerror(error_number),
          error_number};
}

// write may take less than it was given: if 40 of 64 bytes go out, the loop continues with the
// last 24. A return of 0 counts as failure, which keeps the loop from spinning.
bool WriteAll(int fd, const uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

KeyResult CreateKeyFile(const std::filesystem::path& path, bool replace) {
  struct stat st {};
  // lstat looks at the name itself, so a symbolic link counts as existing and is refused below
  // even when replacing.
  if (lstat(path.c_str(), &st) == 0) {
    if (!replace) {
      return {std::nullopt,
              path.string() +
                  " exists: this board has a key already (--replace-key makes a new "
                  "one; the league must then be given the new public key)",
              EEXIST};
    }
    if (!S_ISREG(st.st_mode)) {
      return {std::nullopt, path.string() + " is not a plain file; it is left alone", EEXIST};
    }
  }
  const SecretKey key = NewSecretKey();
  // A new file beside the old, renamed over it: the old key stays whole
  // until the new one is on the disk.
  const std::filesystem::path temp = path.string() + ".new";
  // A run that was cut short may have left this file, and O_EXCL would then refuse to create it.
  unlink(temp.c_str());
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return Failure(temp, "cannot be created", errno);
  const bool written = WriteAll(fd, key.data(), key.size()) && fsync(fd) == 0;
  // Saved at once, because close and unlink may overwrite errno.
  const int write_error = errno;
  close(fd);
  if (!written) {
    unlink(temp.c_str());
    return Failure(temp, "cannot be written", write_error);
  }
  if (!replace && link(temp.c_str(), path.c_str()) != 0) {
    // link, unlike rename, refuses to replace a file made meanwhile.
    const int link_error = errno;
    unlink(temp.c_str());
    return Failure(path, "cannot be created", link_error);
  }
  if (replace && rename(temp.c_str(), path.c_str()) != 0) {
    const int rename_error = errno;
    unlink(temp.c_str());
    return Failure(path, "cannot be replaced", rename_error);
  }
  // After link the file has two names and this removes the spare one; after rename the name is
  // already gone and the call does nothing.
  unlink(temp.c_str());
  return {key, {}, 0};
}

KeyResult ReadKeyFile(const std::filesystem::path& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP) return {std::nullopt, path.string() + " is a symbolic link", ELOOP};
    return Failure(path, "cannot be read", errno);
  }
  struct stat st {};
  SecretKey key{};
  std::string problem;
  // Checked on the open descriptor, so the file examined is the one that is read.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    problem = "is not a plain file";
  } else if ((st.st_mode & 077) != 0) {
    // Spells the mode in octal digits: 0640 gives 6, 4 and 0.
    problem = "may be read by others (mode " + std::to_string((st.st_mode >> 6) & 7) +
              std::to_string((st.st_mode >> 3) & 7) + std::to_string(st.st_mode & 7) +
              "); chmod 600 it";
  } else if (st.st_size != static_cast<off_t>(key.size()) ||
             read(fd, key.data(), key.size()) != static_cast<ssize_t>(key.size())) {
    problem = "is not a key file (" + std::to_string(st.st_size) + " bytes, not 64)";
  }
  close(fd);
  if (problem.empty()) {
    // The second half is the public key of the first.
    PublicKey pk{};
    std::array<uint8_t, 32> seed{};
    std::copy(key.begin(), key.begin() + 32, seed.begin());
    SecretKey again{};
    crypto_sign_seed_keypair(pk.data(), again.data(), seed.data());
    if (again != key) problem = "is damaged (its halves do not match)";
    sodium_memzero(again.data(), again.size());
  }
  if (!problem.empty()) {
    sodium_memzero(key.data(), key.size());
    // Problems found by the checks carry error number 0, the same as success.
    return {std::nullopt, path.string() + " " + problem, 0};
  }
  return {key, {}, 0};
}

}  // namespace pewq::league
