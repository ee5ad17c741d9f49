#include "state/file_set.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <system_error>
#include <thread>
#include <utility>

#include "core/system_random.h"
#include "state/folder.h"
#include "state/save_file.h"

namespace pewq {

namespace {

constexpr const char* kJournalHeader = "pewquest journal 3";
// What a version before save files wrote: renames only.
constexpr const char* kRenamesOnlyHeader = "pewquest journal 2";
// Room for a set of every file and the most saves a commit consumes.
constexpr std::size_t kMaxJournalSize = 64 * 1024;
// Far more than any bulletin; a journal naming more is not ours.
constexpr std::size_t kMaxBulletinSize = 1 << 20;
constexpr const char* kDamaged = "is damaged; check the game files and remove it by hand";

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

// The files a set may replace, and how big each may be.
bool SetTargetSize(const std::string& name, SizeRule& rule) {
  static constexpr struct {
    const char* name;
    std::size_t size;
  } kTargets[] = {{kAbsenceFile, kAbsenceSize},
                  {kBoardFile, kBoardSize},
                  {kPlayerFile, kRosterSize},
                  {kStandingFile, kStandingSize}};
  for (const auto& t : kTargets) {
    if (name == t.name) {
      rule = SizeRule::Exactly(t.size);
      return true;
    }
  }
  if (name == kBulletinFile) {
    rule = SizeRule::AtMost(kMaxBulletinSize);
    return true;
  }
  if (name == kLeagueBoxFile) {
    rule = SizeRule::AtMost(kMaxLeagueBoxSize);
    return true;
  }
  return false;
}

// What a set's temporary file for target is called: the prefix, the
// target, a dot and a random suffix of letters and digits.
bool IsTempFor(const std::string& temp, const std::string& target) {
  const std::string head = kTempPrefix + target + ".";
  if (temp.size() <= head.size() || temp.compare(0, head.size(), head) != 0) return false;
  for (std::size_t i = head.size(); i < temp.size(); ++i) {
    const char c = temp[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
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
  std::array<uint8_t, 10> random{};
  // No randomness: the exclusive create still guards, the names just repeat.
  (void)SystemRandomBytes(random);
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

std::string Hex(uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

struct Rename {
  std::string temp;
  std::string target;
  std::size_t size = 0;
  uint64_t checksum = 0;
};

// A temporary file written but not yet flushed.
struct Pending {
  UniqueFd fd;
  std::string label;  // the file it replaces, for the observer
};

StateStatus WriteTemp(int dir_fd, const std::string& target, const std::vector<uint8_t>& bytes,
                      std::string& temp_name, UniqueFd& fd, CommitObserver* observer) {
  fd.Reset(CreateTemp(dir_fd, target, temp_name));
  if (!fd.valid()) {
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
  if (!WriteAll(fd.get(), bytes.data() + first, bytes.size() - first)) {
    return StateStatus::OsFailure(target, "cannot be written", errno);
  }
  return StateStatus::Ok();
}

// Flushes every pending file to the disk at once: one thread each, so the
// disk sees the flushes together rather than one after another.
StateStatus FlushAll(std::vector<Pending>& files, CommitObserver* observer) {
  std::vector<int> errors(files.size(), 0);
  auto flush = [&](std::size_t i) {
    while (::fdatasync(files[i].fd.get()) != 0) {
      if (errno == EINTR) continue;
      errors[i] = errno;
      break;
    }
  };
  std::vector<std::thread> helpers;
  std::size_t inline_from = 1;
  try {
    for (std::size_t i = 1; i < files.size(); ++i) helpers.emplace_back(flush, i);
    inline_from = files.size();
  } catch (const std::system_error&) {
    inline_from = helpers.size() + 1;  // no more threads: the rest here
  }
  if (!files.empty()) flush(0);
  for (std::size_t i = inline_from; i < files.size(); ++i) flush(i);
  for (std::thread& t : helpers) t.join();
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (errors[i] == 0 && !files[i].fd.Close()) errors[i] = errno;
    if (errors[i] != 0)
      return StateStatus::OsFailure(files[i].label, "cannot be written", errors[i]);
  }
  for (const Pending& file : files) Notify(observer, "flushed", file.label);
  return StateStatus::Ok();
}

// A rename is durable only once its folder is flushed; step tells the
// observer it is.
StateStatus SyncFolder(int dir_fd, const std::filesystem::path& dir, CommitObserver* observer,
                       std::string_view step) {
  if (::fsync(dir_fd) != 0) {
    return StateStatus::OsFailure(FolderName(dir), "cannot be flushed", errno);
  }
  Notify(observer, step);
  return StateStatus::Ok();
}

std::string JournalText(const std::vector<Rename>& renames,
                        const std::vector<ConsumedSave>& saves) {
  std::string text = std::string(kJournalHeader) + "\n";
  for (const Rename& r : renames) {
    text += "rename " + r.temp + " " + r.target + " " + std::to_string(r.size) + " " +
            Hex(r.checksum) + "\n";
  }
  for (const ConsumedSave& save : saves) {
    text +=
        "save " + save.name + " " + Hex(save.checksum) + (save.lost ? " lost" : " remove") + "\n";
  }
  return text + "end\n";
}

bool ParseHex(const std::string& text, uint64_t& value) {
  if (text.size() != 16) return false;
  value = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else {
      return false;
    }
    value = value * 16 + static_cast<uint64_t>(digit);
  }
  return true;
}

bool ParseSize(const std::string& text, std::size_t& value) {
  if (text.empty() || text.size() > 8) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::size_t>(c - '0');
  }
  return true;
}

bool ParseSave(std::istringstream& words, std::vector<ConsumedSave>& saves) {
  ConsumedSave save;
  std::string checksum, fate, extra;
  if (!(words >> save.name >> checksum >> fate) || (words >> extra) || !IsSaveName(save.name) ||
      !ParseHex(checksum, save.checksum) || (fate != "remove" && fate != "lost")) {
    return false;
  }
  save.lost = fate == "lost";
  for (const ConsumedSave& earlier : saves) {
    if (earlier.name == save.name) return false;
  }
  saves.push_back(std::move(save));
  return true;
}

// Only what WriteFileSet writes: the files a set may replace, each once,
// each from its own temporary file, with a size that file may have; then
// save files, each once.
bool ParseJournal(const std::string& text, std::vector<Rename>& renames,
                  std::vector<ConsumedSave>& saves) {
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || (line != kJournalHeader && line != kRenamesOnlyHeader)) {
    return false;
  }
  const bool with_saves = line == kJournalHeader;
  while (std::getline(in, line)) {
    if (line == "end") return !std::getline(in, line) && in.eof();
    std::istringstream words(line);
    std::string verb, size, checksum, extra;
    Rename r;
    if (!(words >> verb)) return false;
    if (verb == "save" && with_saves) {
      if (!ParseSave(words, saves)) return false;
      continue;
    }
    if (verb != "rename" || !saves.empty() || !(words >> r.temp >> r.target >> size >> checksum) ||
        (words >> extra)) {
      return false;
    }
    SizeRule rule;
    if (!SetTargetSize(r.target, rule) || !IsTempFor(r.temp, r.target) ||
        !ParseSize(size, r.size) || !ParseHex(checksum, r.checksum) || r.size > rule.size ||
        (rule.exact && r.size != rule.size)) {
      return false;
    }
    for (const Rename& earlier : renames) {
      if (earlier.target == r.target) return false;
    }
    renames.push_back(std::move(r));
  }
  return false;  // no end line
}

void RemoveTemps(int dir_fd, const std::vector<Rename>& renames) {
  for (const Rename& r : renames) {
    if (!r.temp.empty()) ::unlinkat(dir_fd, r.temp.c_str(), 0);
  }
}

// Where a journal's file stands: its temporary file is there and whole, or
// gone and the target holds its bytes, or gone and the target does not.
enum class Standing { kToRename, kInPlace, kGone, kForeign };

Standing Examine(int dir_fd, const Rename& r) {
  auto holds = [&](const std::string& name, bool& present) {
    UniqueFd fd;
    const StateStatus s = OpenGameFile(dir_fd, name, O_RDONLY, SizeRule::Exactly(r.size), fd);
    present = s.ok || s.errorNumber != ENOENT;
    if (!s.ok) return false;
    std::vector<uint8_t> bytes(r.size);
    return ReadWhole(fd.get(), bytes.data(), bytes.size()) && Checksum(bytes) == r.checksum;
  };
  bool present = false;
  if (holds(r.temp, present)) return Standing::kToRename;
  if (present) return Standing::kForeign;
  return holds(r.target, present) ? Standing::kInPlace : Standing::kGone;
}

// Does to a save file what its set says, while it still holds the bytes
// the set applied: true when it did. (A file since put at its name is not
// the set's to remove.)
bool ConsumeSave(int dir_fd, const ConsumedSave& save, CommitObserver* observer) {
  UniqueFd fd;
  if (!OpenGameFile(dir_fd, save.name, O_RDONLY, SizeRule::Exactly(kSaveFileSize), fd).ok) {
    return false;
  }
  std::vector<uint8_t> bytes(kSaveFileSize);
  if (!ReadWhole(fd.get(), bytes.data(), bytes.size()) || Checksum(bytes) != save.checksum) {
    return false;
  }
  fd.Reset();
  if (save.lost) {
    const std::string lost = RenamedSave(save.name, kLostPrefix);
    if (::renameat(dir_fd, save.name.c_str(), dir_fd, lost.c_str()) != 0) return false;
    Notify(observer, "save lost");
  } else {
    if (::unlinkat(dir_fd, save.name.c_str(), 0) != 0) return false;
    Notify(observer, "save removed");
  }
  return true;
}

StateStatus Unfinishable(const std::string& why) {
  return StateStatus::Failure(
      kJournalFile, "cannot be finished: " + why + "; check the game files and remove it by hand");
}

}  // namespace

int CreateGameFile(int dir_fd, const std::string& name, const std::string& like_name) {
  const int fd =
      ::openat(dir_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  TakeGameFileOwner(dir_fd, fd, like_name);
  return fd;
}

void TakeGameFileOwner(int dir_fd, int fd, const std::string& like_name) {
  struct stat like {};
  bool found = RegularFile(dir_fd, like_name, like);
  for (const char* sibling : {kPlayerFile, kAbsenceFile, kBoardFile, kStandingFile}) {
    if (!found) found = RegularFile(dir_fd, sibling, like);
  }
  if (found) TakeOwnerAndMode(fd, like);
}

StateStatus CheckFolderWritable(const std::filesystem::path& dir) {
  const std::string folder = FolderName(dir);
  UniqueFd dir_fd;
  if (!OpenFolder(dir, dir_fd).ok)
    return StateStatus::OsFailure(folder, "cannot be written", errno);
  std::string probe;
  UniqueFd fd(CreateTemp(dir_fd.get(), "probe", probe));
  if (!fd.valid()) return StateStatus::OsFailure(folder, "cannot be written", errno);
  fd.Reset();
  if (::unlinkat(dir_fd.get(), probe.c_str(), 0) != 0 && errno != ENOENT) {
    return StateStatus::OsFailure(folder, "cannot be written", errno);
  }
  return StateStatus::Ok();
}

StateStatus ReadFixedFile(int dir_fd, const std::string& name, std::size_t size,
                          std::vector<uint8_t>& bytes) {
  UniqueFd fd;
  if (StateStatus s = OpenGameFile(dir_fd, name, O_RDONLY, SizeRule::Exactly(size), fd); !s.ok) {
    return s;
  }
  bytes.assign(size, 0);
  if (!ReadWhole(fd.get(), bytes.data(), size)) {
    return StateStatus::OsFailure(name, "cannot be read", errno);
  }
  return StateStatus::Ok();
}

StateStatus ReadFixedFile(const std::filesystem::path& dir, const std::string& name,
                          std::size_t size, std::vector<uint8_t>& bytes) {
  UniqueFd dir_fd;
  if (StateStatus s = OpenFolder(dir, dir_fd); !s.ok) return s;
  return ReadFixedFile(dir_fd.get(), name, size, bytes);
}

StateStatus WriteFileSet(const std::filesystem::path& dir, const std::vector<FileImage>& files,
                         CommitObserver* observer) {
  if (files.empty()) return StateStatus::Ok();
  UniqueFd dir_fd;
  if (StateStatus s = OpenFolder(dir, dir_fd); !s.ok) return s;
  return WriteFileSet(dir_fd.get(), dir, files, observer);
}

StateStatus WriteFileSet(int dir_fd, const std::filesystem::path& dir,
                         const std::vector<FileImage>& files, CommitObserver* observer,
                         const std::vector<ConsumedSave>& saves) {
  if (files.empty() && saves.empty()) return StateStatus::Ok();
  // Saves go with the files that hold their effect, so both are in the
  // journal; a lone rename is atomic by itself.
  const bool journal_needed = files.size() > 1 || (!files.empty() && !saves.empty());

  // Whatever can be known to fail is checked before anything is written:
  // once the journal is in place the set must go through.
  for (std::size_t i = 0; i < files.size(); ++i) {
    const FileImage& file = files[i];
    SizeRule rule;
    if (!SetTargetSize(file.name, rule)) {
      return StateStatus::Failure(file.name, "is not a file of the game");
    }
    if (file.bytes.size() > rule.size || (rule.exact && file.bytes.size() != rule.size)) {
      return StateStatus::Failure(file.name, "would have the wrong size");
    }
    for (std::size_t j = 0; j < i; ++j) {
      if (files[j].name == file.name) return StateStatus::Failure(file.name, "is in the set twice");
    }
    struct stat st {};
    if (::fstatat(dir_fd, file.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISDIR(st.st_mode)) {
      return StateStatus::OsFailure(file.name, "cannot be replaced", EISDIR);
    }
  }

  std::vector<Rename> renames(files.size());
  std::vector<Pending> pending(files.size());
  std::string journal_temp;
  auto forget = [&] {
    if (!journal_temp.empty()) ::unlinkat(dir_fd, journal_temp.c_str(), 0);
    RemoveTemps(dir_fd, renames);
  };
  for (std::size_t i = 0; i < files.size(); ++i) {
    Rename& r = renames[i];
    r.target = files[i].name;
    r.size = files[i].bytes.size();
    r.checksum = Checksum(files[i].bytes);
    pending[i].label = r.target;
    StateStatus s = WriteTemp(dir_fd, r.target, files[i].bytes, r.temp, pending[i].fd, observer);
    if (!s.ok) {
      forget();
      return s;
    }
    Notify(observer, "written", r.target);
  }
  if (journal_needed) {
    const std::string text = JournalText(renames, saves);
    Pending journal{UniqueFd(), kJournalFile};
    StateStatus s = WriteTemp(dir_fd, kJournalFile, std::vector<uint8_t>(text.begin(), text.end()),
                              journal_temp, journal.fd, nullptr);
    if (!s.ok) {
      forget();
      return s;
    }
    Notify(observer, "journal written");
    pending.push_back(std::move(journal));
  }
  // Every new file's bytes are on the disk before any name points at them.
  if (StateStatus s = FlushAll(pending, observer); !s.ok) {
    forget();
    return s;
  }

  if (journal_needed) {
    StateStatus s = StateStatus::Ok();
    if (::renameat(dir_fd, journal_temp.c_str(), dir_fd, kJournalFile) != 0) {
      s = StateStatus::OsFailure(kJournalFile, "cannot be replaced", errno);
    } else {
      journal_temp.clear();
      Notify(observer, "journal renamed");
      s = SyncFolder(dir_fd, dir, observer, "journal in place");
    }
    if (!s.ok) {
      // Without a journal in place nothing has changed: forget the set. A
      // journal that landed but could not be flushed names temporary files
      // that are about to go, so the next program only removes it.
      ::unlinkat(dir_fd, kJournalFile, 0);
      forget();
      return s;
    }
  }

  // From here the set goes through: a failing rename leaves the journal for
  // the next program to finish. A lone file has no journal: its rename
  // either happened or did not.
  for (const Rename& r : renames) {
    if (::renameat(dir_fd, r.temp.c_str(), dir_fd, r.target.c_str()) != 0) {
      StateStatus s = StateStatus::OsFailure(r.target, "cannot be replaced", errno);
      if (!journal_needed) RemoveTemps(dir_fd, renames);
      return s;
    }
    Notify(observer, "renamed", r.target);
  }
  // The saves' effect is decided (the journal is in place) or on the disk:
  // they go now, and are gone on the disk before the journal goes, so none
  // comes back without the journal that says it was applied.
  for (const ConsumedSave& save : saves) (void)ConsumeSave(dir_fd, save, observer);
  if (StateStatus s = SyncFolder(dir_fd, dir, observer, "folder synced"); !s.ok) return s;
  if (journal_needed) {
    // Its removal needs no flush: a journal that comes back after a crash
    // names temporary files and save files that are gone, and finishing it
    // renames and removes nothing.
    ::unlinkat(dir_fd, kJournalFile, 0);
    Notify(observer, "journal removed");
  }
  return StateStatus::Ok();
}

StateStatus RecoverFileSet(const std::filesystem::path& dir, CommitObserver* observer) {
  UniqueFd dir_fd;
  if (StateStatus s = OpenFolder(dir, dir_fd); !s.ok) return s;
  return RecoverFileSet(dir_fd.get(), dir, observer);
}

StateStatus RecoverFileSet(int dir_fd, const std::filesystem::path& dir, CommitObserver* observer) {
  UniqueFd journal;
  struct stat st {};
  StateStatus opened =
      OpenGameFile(dir_fd, kJournalFile, O_RDONLY, SizeRule::AtMost(kMaxJournalSize), journal, &st);
  if (opened.ok) {
    std::vector<uint8_t> bytes(static_cast<std::size_t>(st.st_size));
    if (!ReadWhole(journal.get(), bytes.data(), bytes.size())) {
      return StateStatus::OsFailure(kJournalFile, "cannot be read", errno);
    }
    journal.Reset();
    std::vector<Rename> renames;
    std::vector<ConsumedSave> saves;
    // Only ever put in place whole and flushed, so a journal that does not
    // read as one was made by something else: leave the folder for the
    // sysop rather than guess.
    if (!ParseJournal(std::string(bytes.begin(), bytes.end()), renames, saves)) {
      return StateStatus::Failure(kJournalFile, kDamaged);
    }
    // Every file is judged before any is renamed. A set whose renames began
    // has all its temporary files whole (they were flushed before the
    // journal went in place); one gone whose target does not hold it was
    // removed by hand, and finishing the rest would mix two games. A
    // journal whose files are all in place or gone is a finished set's.
    std::vector<Rename> to_rename;
    std::string gone;
    for (const Rename& r : renames) {
      switch (Examine(dir_fd, r)) {
        case Standing::kToRename:
          to_rename.push_back(r);
          break;
        case Standing::kForeign:
          return Unfinishable(r.temp + " is not the file it names");
        case Standing::kGone:
          if (gone.empty()) gone = r.target;
          break;
        case Standing::kInPlace:
          break;
      }
    }
    if (!to_rename.empty() && !gone.empty()) return Unfinishable("the new " + gone + " is gone");
    for (const Rename& r : to_rename) {
      if (::renameat(dir_fd, r.temp.c_str(), dir_fd, r.target.c_str()) != 0) {
        return StateStatus::OsFailure(r.target, "cannot be replaced", errno);
      }
      Notify(observer, "recovered", r.target);
    }
    // The set is in place: the saves it applied go, those not gone yet.
    bool consumed = false;
    for (const ConsumedSave& save : saves)
      consumed = ConsumeSave(dir_fd, save, observer) || consumed;
    if (!to_rename.empty() || consumed) {
      if (StateStatus s = SyncFolder(dir_fd, dir, observer, "folder synced"); !s.ok) return s;
    }
    ::unlinkat(dir_fd, kJournalFile, 0);
    Notify(observer, "journal removed");
  } else if (opened.refused || opened.errorNumber == 0) {
    return StateStatus::Failure(kJournalFile, kDamaged);  // a link, a FIFO, too long
  } else if (opened.errorNumber != ENOENT) {
    return opened;
  }

  // No journal names them now: whatever temporary files are left belong to
  // a set that never got its journal in place.
  std::vector<std::string> stale;
  ListFolder(dir_fd, kTempPrefix, stale);
  for (const std::string& name : stale) ::unlinkat(dir_fd, name.c_str(), 0);
  return StateStatus::Ok();
}

bool PublishSaveFile(int dir_fd, const std::vector<uint8_t>& bytes, UniqueFd& fd, std::string& name,
                     CommitObserver* observer) {
  fd.Reset(::openat(dir_fd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666));
  if (!fd.valid()) return false;
  TakeGameFileOwner(dir_fd, fd.get(), kPlayerFile);
  if (!WriteAll(fd.get(), bytes.data(), bytes.size()) ||
      ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    fd.Reset();
    return false;
  }
  Notify(observer, "save written");
  const std::string self = "/proc/self/fd/" + std::to_string(fd.get());
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = kSavePrefix + std::to_string(::getpid()) + "." + RandomSuffix();
    // Without /proc, the descriptor itself (a privilege only root has).
    if (::linkat(AT_FDCWD, self.c_str(), dir_fd, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
        (errno == ENOENT && ::linkat(fd.get(), "", dir_fd, name.c_str(), AT_EMPTY_PATH) == 0)) {
      Notify(observer, "save published");
      return true;
    }
    if (errno != EEXIST) break;
  }
  fd.Reset();
  name.clear();
  return false;
}

bool NeedsRecovery(int dir_fd) {
  struct stat st {};
  if (::fstatat(dir_fd, kJournalFile, &st, AT_SYMLINK_NOFOLLOW) == 0) return true;
  std::vector<std::string> temps;
  return !ListFolder(dir_fd, kTempPrefix, temps, 1) || !temps.empty();
}

}  // namespace pewq
