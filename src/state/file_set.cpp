#include "state/file_set.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>
#include <utility>

namespace pewq {

namespace {

constexpr const char* kJournalHeader = "pewquest journal 1";
constexpr std::size_t kMaxJournalSize = 64 * 1024;

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { Reset(); }
  int get() const { return fd_; }
  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // Closes and reports whether the close worked (it can report a late write error).
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

int OpenFolder(const std::filesystem::path& dir) {
  return ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

StateStatus FolderFailure(const std::filesystem::path& dir, int error) {
  return StateStatus::OsFailure(dir.empty() ? "." : dir.string(), "cannot be opened", error);
}

void Notify(CommitObserver* observer, std::string_view what, const std::string& name = {}) {
  if (observer == nullptr) return;
  observer->Step(name.empty() ? std::string(what) : std::string(what) + " " + name);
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

// A plain name inside the folder: no path, no blanks (the journal separates
// names by blanks), not one of the folder's own bookkeeping files.
bool IsPlainName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    if (c == '/' || static_cast<unsigned char>(c) <= ' ' || c == 0x7F) return false;
  }
  return true;
}

bool IsTempName(const std::string& name) { return name.rfind(kTempPrefix, 0) == 0; }

bool IsSetTarget(const std::string& name) {
  return IsPlainName(name) && !IsTempName(name) && name != kJournalFile && name != kLockFile;
}

bool RegularFile(int dir_fd, const std::string& name, struct stat& st) {
  return !name.empty() && ::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISREG(st.st_mode);
}

// Who owns the game's files and how they may be read: a root cron job must
// not leave files the BBS's user cannot read, nor the door files that the
// sysop's group cannot.
void TakeOwnerAndMode(int fd, const struct stat& like) {
  if (::geteuid() == 0) {
    (void)!::fchown(fd, like.st_uid, like.st_gid);
  } else if (like.st_gid != ::getegid()) {
    (void)!::fchown(fd, static_cast<uid_t>(-1), like.st_gid);  // works for a member of the group
  }
  (void)!::fchmod(fd, like.st_mode & 07777);
}

std::string RandomSuffix() {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  uint8_t random[10] = {};
  std::size_t got = 0;
  while (got < sizeof random) {
    const ssize_t n = ::getrandom(random + got, sizeof random - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;  // no randomness: the exclusive create still guards, the names just repeat
    }
    got += static_cast<std::size_t>(n);
  }
  std::string suffix;
  for (uint8_t byte : random) suffix.push_back(kAlphabet[byte % (sizeof kAlphabet - 1)]);
  return suffix;
}

// A new temporary file for target; its name goes to temp_name.
int CreateTemp(int dir_fd, const std::string& target, std::string& temp_name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_name = kTempPrefix + target + "." + RandomSuffix();
    const int fd = CreateGameFile(dir_fd, temp_name, target);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// One temporary file holding bytes, flushed to the disk.
StateStatus WriteTemp(int dir_fd, const std::string& target, const std::vector<uint8_t>& bytes,
                      std::string& temp_name, CommitObserver* observer) {
  Fd fd(CreateTemp(dir_fd, target, temp_name));
  if (fd.get() < 0) {
    temp_name.clear();
    return StateStatus::OsFailure(target, "cannot be created", errno);
  }
  Notify(observer, "created", target);
  // Under a test's eye the bytes go in two halves, so a stop between them
  // leaves a torn temporary file to clean up.
  const std::size_t first = observer != nullptr ? bytes.size() / 2 : bytes.size();
  if (!WriteAll(fd.get(), bytes.data(), first)) {
    return StateStatus::OsFailure(target, "cannot be written", errno);
  }
  if (observer != nullptr) Notify(observer, "partial", target);
  if (!WriteAll(fd.get(), bytes.data() + first, bytes.size() - first) || ::fsync(fd.get()) != 0 ||
      !fd.Close()) {
    return StateStatus::OsFailure(target, "cannot be written", errno);
  }
  Notify(observer, "written", target);
  return StateStatus::Ok();
}

// A rename is durable only once its folder is flushed.
StateStatus SyncFolder(int dir_fd, const std::filesystem::path& dir) {
  if (::fsync(dir_fd) != 0) {
    return StateStatus::OsFailure(dir.empty() ? "." : dir.string(), "cannot be flushed", errno);
  }
  return StateStatus::Ok();
}

struct Rename {
  std::string temp;
  std::string target;
};

std::string JournalText(const std::vector<Rename>& renames) {
  std::string text = std::string(kJournalHeader) + "\n";
  for (const Rename& r : renames) text += "rename " + r.temp + " " + r.target + "\n";
  return text + "end\n";
}

bool ParseJournal(const std::string& text, std::vector<Rename>& renames) {
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != kJournalHeader) return false;
  while (std::getline(in, line)) {
    if (line == "end") return !std::getline(in, line);
    std::istringstream words(line);
    std::string verb, extra;
    Rename r;
    if (!(words >> verb >> r.temp >> r.target) || (words >> extra) || verb != "rename")
      return false;
    if (!IsPlainName(r.temp) || !IsTempName(r.temp) || !IsSetTarget(r.target)) return false;
    renames.push_back(std::move(r));
  }
  return false;  // no end line
}

void RemoveTemps(int dir_fd, const std::vector<Rename>& renames) {
  for (const Rename& r : renames) {
    if (!r.temp.empty()) ::unlinkat(dir_fd, r.temp.c_str(), 0);
  }
}

StateStatus RenameAll(int dir_fd, const std::vector<Rename>& renames, bool recovering,
                      CommitObserver* observer) {
  for (const Rename& r : renames) {
    if (::renameat(dir_fd, r.temp.c_str(), dir_fd, r.target.c_str()) != 0) {
      // Recovering, a missing temporary file was renamed before the crash.
      if (recovering && errno == ENOENT) continue;
      return StateStatus::OsFailure(r.target, "cannot be replaced", errno);
    }
    Notify(observer, recovering ? "recovered" : "renamed", r.target);
  }
  return StateStatus::Ok();
}

}  // namespace

int CreateGameFile(int dir_fd, const std::string& name, const std::string& like_name) {
  const int fd =
      ::openat(dir_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  struct stat like {};
  bool found = RegularFile(dir_fd, like_name, like);
  for (const char* sibling : {kPlayerFile, kAbsenceFile, kBoardFile, kStandingFile}) {
    if (!found) found = RegularFile(dir_fd, sibling, like);
  }
  if (found) TakeOwnerAndMode(fd, like);
  return fd;
}

StateStatus CheckFolderWritable(const std::filesystem::path& dir) {
  std::error_code ignored;
  std::filesystem::path folder =
      std::filesystem::absolute(dir.empty() ? "." : dir, ignored).lexically_normal();
  if (!folder.has_filename() && folder.has_parent_path()) folder = folder.parent_path();
  Fd dir_fd(OpenFolder(dir));
  if (dir_fd.get() < 0) return StateStatus::OsFailure(folder.string(), "cannot be written", errno);
  std::string probe;
  Fd fd(CreateTemp(dir_fd.get(), "probe", probe));
  if (fd.get() < 0) return StateStatus::OsFailure(folder.string(), "cannot be written", errno);
  fd.Reset();
  if (::unlinkat(dir_fd.get(), probe.c_str(), 0) != 0 && errno != ENOENT) {
    return StateStatus::OsFailure(folder.string(), "cannot be written", errno);
  }
  return StateStatus::Ok();
}

StateStatus ReadFixedFile(const std::filesystem::path& dir, const std::string& name,
                          std::size_t size, std::vector<uint8_t>& bytes) {
  const std::filesystem::path path = dir / name;
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    const int error = errno;
    if (error == ENOENT) return StateStatus::Failure(name, "is missing", error);
    return StateStatus::OsFailure(name, "cannot be opened", error);
  }
  bytes.assign(size, 0);
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd.get(), bytes.data() + got, size - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return StateStatus::OsFailure(name, "cannot be read", errno);
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got < size) {
    return StateStatus::Failure(
        name, "is too short: " + std::to_string(got) + " bytes, needs " + std::to_string(size));
  }
  return StateStatus::Ok();
}

StateStatus WriteFileSet(const std::filesystem::path& dir, const std::vector<FileImage>& files,
                         CommitObserver* observer) {
  if (files.empty()) return StateStatus::Ok();
  Fd dir_fd(OpenFolder(dir));
  if (dir_fd.get() < 0) return FolderFailure(dir, errno);

  // Whatever can be known to fail is checked before anything is written:
  // once the journal is in place the set must go through.
  for (const FileImage& file : files) {
    if (!IsSetTarget(file.name)) return StateStatus::Failure(file.name, "is not a plain file name");
    struct stat st {};
    if (::fstatat(dir_fd.get(), file.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISDIR(st.st_mode)) {
      return StateStatus::OsFailure(file.name, "cannot be replaced", EISDIR);
    }
  }

  std::vector<Rename> renames(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    renames[i].target = files[i].name;
    StateStatus s =
        WriteTemp(dir_fd.get(), files[i].name, files[i].bytes, renames[i].temp, observer);
    if (!s.ok) {
      RemoveTemps(dir_fd.get(), renames);
      return s;
    }
  }

  if (renames.size() > 1) {
    std::string journal_temp;
    const std::string text = JournalText(renames);
    StateStatus s =
        WriteTemp(dir_fd.get(), kJournalFile, std::vector<uint8_t>(text.begin(), text.end()),
                  journal_temp, nullptr);
    if (s.ok) {
      Notify(observer, "journal written");
      if (::renameat(dir_fd.get(), journal_temp.c_str(), dir_fd.get(), kJournalFile) != 0) {
        s = StateStatus::OsFailure(kJournalFile, "cannot be replaced", errno);
      }
    }
    if (s.ok) s = SyncFolder(dir_fd.get(), dir);
    if (!s.ok) {
      // Without a journal in place nothing has changed: forget the set. A
      // journal that landed but could not be flushed names temporary files
      // that are about to go, so the next program only removes it.
      ::unlinkat(dir_fd.get(), journal_temp.c_str(), 0);
      ::unlinkat(dir_fd.get(), kJournalFile, 0);
      RemoveTemps(dir_fd.get(), renames);
      return s;
    }
    Notify(observer, "journal in place");
  }

  // From here the set goes through: a failing rename leaves the journal for
  // the next program to finish. A lone file has no journal: its rename
  // either happened or did not.
  if (StateStatus s = RenameAll(dir_fd.get(), renames, false, observer); !s.ok) {
    if (renames.size() == 1) RemoveTemps(dir_fd.get(), renames);
    return s;
  }
  if (StateStatus s = SyncFolder(dir_fd.get(), dir); !s.ok) return s;
  Notify(observer, "folder synced");
  if (renames.size() > 1) {
    // Its removal needs no flush: a journal that comes back after a crash
    // names temporary files that are gone, and finishing it renames nothing.
    ::unlinkat(dir_fd.get(), kJournalFile, 0);
    Notify(observer, "journal removed");
  }
  return StateStatus::Ok();
}

StateStatus RecoverFileSet(const std::filesystem::path& dir, CommitObserver* observer) {
  Fd dir_fd(OpenFolder(dir));
  if (dir_fd.get() < 0) return FolderFailure(dir, errno);

  Fd journal(::openat(dir_fd.get(), kJournalFile, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (journal.get() >= 0) {
    std::string text;
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(journal.get(), buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return StateStatus::OsFailure(kJournalFile, "cannot be read", errno);
      if (n == 0 || text.size() > kMaxJournalSize) break;
      text.append(buffer, static_cast<std::size_t>(n));
    }
    journal.Reset();
    std::vector<Rename> renames;
    // Only ever put in place whole and flushed, so a journal that does not
    // read as one was made by something else: leave the folder for the
    // sysop rather than guess.
    if (!ParseJournal(text, renames)) {
      return StateStatus::Failure(kJournalFile,
                                  "is damaged; check the game files and remove it by hand");
    }
    if (StateStatus s = RenameAll(dir_fd.get(), renames, true, observer); !s.ok) return s;
    if (StateStatus s = SyncFolder(dir_fd.get(), dir); !s.ok) return s;
    ::unlinkat(dir_fd.get(), kJournalFile, 0);
    Notify(observer, "journal removed");
  } else if (errno == ELOOP) {
    return StateStatus::Failure(kJournalFile,
                                "is damaged; check the game files and remove it by hand");
  } else if (errno != ENOENT) {
    return StateStatus::OsFailure(kJournalFile, "cannot be opened", errno);
  }

  // No journal names them now: whatever temporary files are left belong to
  // a set that never got its journal in place.
  const int list_fd = ::dup(dir_fd.get());
  DIR* listing = list_fd >= 0 ? ::fdopendir(list_fd) : nullptr;
  if (listing == nullptr) {
    if (list_fd >= 0) ::close(list_fd);
    return StateStatus::Ok();
  }
  std::vector<std::string> stale;
  while (const dirent* entry = ::readdir(listing)) {
    if (IsTempName(entry->d_name)) stale.emplace_back(entry->d_name);
  }
  ::closedir(listing);
  for (const std::string& name : stale) ::unlinkat(dir_fd.get(), name.c_str(), 0);
  return StateStatus::Ok();
}

}  // namespace pewq
