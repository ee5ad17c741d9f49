/*
 * Describes each visit in a one-line file of tab-separated fields and reads such files back to
 * list the visits under way. The lock on a file, not its text, tells whether its visit is alive:
 * ListVisits tries to lock each one and takes a refusal as a running visit. The system drops a
 * flock once its holder's descriptors are closed, also when the process dies, so a leftover file
 * can be told apart and removed. Update rewrites the line in place, which keeps the same file and
 * so its lock.
 */
#include "state/presence.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string_view>

namespace pewq {

namespace {

// Limits both the read buffer and the file size ListVisits accepts; a longer file is not listed.
// Escaping can turn one character into four, which counts towards this when fields are added.
constexpr std::size_t kMaxLine = 512;

// Tabs and newlines inside a name would break the line into wrong fields, so a tab becomes \x09.
// The backslash is escaped too, as \x5C, so that Unescaped can reverse it.
std::string Escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    // Where char is signed, a byte such as 0xE9 would be negative and pass for a control
    // character.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == '\\') {
      char code[5];
      std::snprintf(code, sizeof code, "\\x%02X", byte);
      out += code;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool Unescaped(std::string_view text, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out.push_back(text[i]);
      continue;
    }
    if (i + 3 >= text.size() || text[i + 1] != 'x') return false;
    const int high = HexValue(text[i + 2]);
    const int low = HexValue(text[i + 3]);
    if (high < 0 || low < 0) return false;
    out.push_back(static_cast<char>(high * 16 + low));
    i += 3;
  }
  return true;
}

bool ParseNumber(std::string_view text, int64_t& value) {
  if (text.empty() || text.size() > 19) return false;
  std::size_t i = 0;
  const bool negative = text[0] == '-';
  if (negative && text.size() == 1) return false;
  if (negative) ++i;
  int64_t result = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    result = result * 10 + (text[i] - '0');
  }
  value = negative ? -result : result;
  return true;
}

bool WriteLine(int fd, const std::string& line) {
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t n =
        ::pwrite(fd, line.data() + done, line.size() - done, static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  // Cuts off what a longer earlier line left behind the new one.
  return ::ftruncate(fd, static_cast<off_t>(line.size())) == 0;
}

// A failed read and an empty file both give an empty string, which ParsePresenceLine refuses.
std::string ReadLine(int fd) {
  char buffer[kMaxLine];
  ssize_t n;
  do {
    n = ::pread(fd, buffer, sizeof buffer, 0);
  } while (n < 0 && errno == EINTR);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

}  // namespace

std::string PresenceLine(const VisitInfo& info) {
  return std::to_string(info.node) + "\t" + std::to_string(info.pid) + "\t" +
         std::to_string(info.startTime) + "\t" + std::to_string(info.slot) + "\t" +
         Escaped(info.realName.view()) + "\t" + Escaped(info.handle.view()) + "\n";
}

// The fields must come in the order PresenceLine writes them. The final newline is required
// because it shows the line was not cut short. info is set only after every check has passed, and
// its file name is left to the caller.
bool ParsePresenceLine(const std::string& line, VisitInfo& info) {
  if (line.empty() || line.back() != '\n') return false;
  std::vector<std::string_view> fields;
  std::string_view rest(line.data(), line.size() - 1);
  for (;;) {
    const std::size_t tab = rest.find('\t');
    fields.push_back(rest.substr(0, tab));
    if (tab == std::string_view::npos) break;
    rest.remove_prefix(tab + 1);
  }
  if (fields.size() != 6) return false;
  int64_t node = 0, pid = 0, start = 0, slot = 0;
  std::string name, handle;
  if (!ParseNumber(fields[0], node) || !ParseNumber(fields[1], pid) ||
      !ParseNumber(fields[2], start) || !ParseNumber(fields[3], slot) ||
      !Unescaped(fields[4], name) || !Unescaped(fields[5], handle) || node < INT32_MIN ||
      node > INT32_MAX || slot < 0 || slot > kMaxPlayers) {
    return false;
  }
  info.node = static_cast<int>(node);
  info.pid = pid;
  info.startTime = start;
  info.slot = static_cast<int>(slot);
  info.realName = name;
  info.handle = handle;
  return true;
}

// An unlink that fails is ignored; ListVisits can remove the file later, once the lock is gone.
Presence::~Presence() {
  // Removed while still locked, so nobody takes it for a dead visit's.
  ::unlinkat(dir_fd_.get(), info_.file.c_str(), 0);
}

// The file name stays the one already in use, whatever info carries, and info_ changes only after
// the write succeeded.
StateStatus Presence::Update(const VisitInfo& info) {
  VisitInfo updated = info;
  updated.file = info_.file;
  if (!WriteLine(fd_.get(), PresenceLine(updated))) {
    return StateStatus::OsFailure(info_.file, "cannot be written", errno);
  }
  info_ = std::move(updated);
  return StateStatus::Ok();
}

// A folder that cannot be opened gives an empty list, the same as no visits.
std::vector<VisitInfo> ListVisits(const std::filesystem::path& dir, bool remove_stale) {
  UniqueFd dir_fd;
  if (!OpenFolder(dir, dir_fd).ok) return {};
  return ListVisits(dir_fd.get(), remove_stale);
}

std::vector<VisitInfo> ListVisits(int dir_fd, bool remove_stale) {
  std::vector<VisitInfo> visits;
  std::vector<std::string> names;
  if (!ListFolder(dir_fd, kPresencePrefix, names)) return visits;
  std::sort(names.begin(), names.end());

  for (const std::string& name : names) {
    // Anything but a regular file of a line's size is no visit's.
    UniqueFd fd;
    struct stat st {};
    if (!OpenGameFile(dir_fd, name, O_RDONLY, SizeRule::AtMost(kMaxLine), fd, &st).ok) continue;
    // The lock is shared so that two programs listing at once do not take each other for visits,
    // and non-blocking so that a running visit is not waited for.
    if (::flock(fd.get(), LOCK_SH | LOCK_NB) != 0) {
      // Locked: its visit is under way. A line that does not read (a torn
      // one, seen without the commit lock) still counts as a visit.
      VisitInfo info;
      if (!ParsePresenceLine(ReadLine(fd.get()), info)) info = VisitInfo{};
      info.file = name;
      visits.push_back(std::move(info));
    } else if (remove_stale) {
      // Nobody holds it: its process died. Remove the very file examined,
      // not one that may have taken its name since.
      struct stat now {};
      if (::fstatat(dir_fd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
          now.st_ino == st.st_ino && now.st_dev == st.st_dev) {
        ::unlinkat(dir_fd, name.c_str(), 0);
      }
    }
  }
  return visits;
}

}  // namespace pewq
