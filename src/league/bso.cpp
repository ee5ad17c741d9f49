/*
 * Passes packets to a mailer through its outbound folders and takes in the files it leaves
 * inbound. Attach puts each packet in the spool first, then takes the destination's .bsy file as a
 * lock and adds the missing lines to its .flo file. For arrivals, ListInbound picks files by name,
 * ReadInboundFile reads one within a size limit, and MoveAside files one away under a free name.
 * Nothing is kept in memory between calls: exclusive creation and rename do the coordinating with
 * other programs.
 */
#include "league/bso.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <thread>

namespace pewq::league {

namespace {

// digits is the least width, filled with zeros: Hex(26, 4) gives 001a.
std::string Hex(int value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*x", digits, static_cast<unsigned>(value));
  return text;
}

// Five characters are enough for 65535 and too few to overflow an int. The whole text must be
// digits, so 12x fails. out may be changed even on failure: 70000 is stored before the range check
// refuses it.
bool ParseNumber(std::string_view text, int max, int& out) {
  if (text.empty() || text.size() > 5) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size() && out >= 0 && out <= max;
}

std::string SystemError(const std::filesystem::path& path, const char* what, int error_number) {
  return path.string() + " " + what + ": " + std::strerror(error_number);
}

bool WriteAll(int fd, const uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    // write may take only part of the data, hence the loop. A result of 0 counts as failure,
    // because retrying it could loop forever.
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Flushes the folder entry, which fsync on the file itself does not cover, so that a rename
// survives a crash. It is a best effort: errors are not reported.
void SyncFolder(const std::filesystem::path& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

bool IsRegularFile(const std::filesystem::path& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Reads a small text file (a flow file) without following a link.
std::string ReadSmallFile(const std::filesystem::path& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  // A file that cannot be opened reads as empty, so Attach treats a flow file that does not exist
  // yet as one without lines.
  if (fd < 0) return {};
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0 && text.size() < (1u << 22);) {
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return text;
}

}  // namespace

std::optional<FtnAddress> ParseFtnAddress(std::string_view text) {
  FtnAddress a;
  const std::size_t at = text.find('@');
  if (at != std::string_view::npos) {
    a.domain = std::string(text.substr(at + 1));
    text = text.substr(0, at);
    if (a.domain.empty() || a.domain.size() > 32) return std::nullopt;
    for (char c : a.domain) {
      if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.')) {
        return std::nullopt;
      }
    }
  }
  const std::size_t colon = text.find(':');
  const std::size_t slash = text.find('/');
  // With the slash known to follow the colon, the length slash - colon - 1 used below cannot wrap
  // around.
  if (colon == std::string_view::npos || slash == std::string_view::npos || slash < colon) {
    return std::nullopt;
  }
  std::string_view node = text.substr(slash + 1);
  std::string_view point;
  // The domain has been cut off by now and only the part after the slash is searched, so a dot in
  // the domain is not taken for a point.
  if (const std::size_t dot = node.find('.'); dot != std::string_view::npos) {
    point = node.substr(dot + 1);
    node = node.substr(0, dot);
    if (!ParseNumber(point, 65535, a.point)) return std::nullopt;
  }
  // The limits fit the names FlowPathsFor builds: a zone up to 4095 takes three hex digits, a net
  // or node up to 65535 takes four.
  if (!ParseNumber(text.substr(0, colon), 4095, a.zone) || a.zone < 1 ||
      !ParseNumber(text.substr(colon + 1, slash - colon - 1), 65535, a.net) ||
      !ParseNumber(node, 65535, a.node)) {
    return std::nullopt;
  }
  return a;
}

std::string FormatFtnAddress(const FtnAddress& a) {
  std::string text =
      std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node);
  if (a.point != 0) text += "." + std::to_string(a.point);
  if (!a.domain.empty()) text += "@" + a.domain;
  return text;
}

FlowPaths FlowPathsFor(const OutboundOptions& options, const FtnAddress& to) {
  std::filesystem::path folder = options.outbound;
  if (to.zone != options.defaultZone) {
    // Another zone's folder is a sibling: outbound.zzz, the zone in hex.
    folder = options.outbound.parent_path() /
             (options.outbound.filename().string() + "." + Hex(to.zone, 3));
  }
  // For 77:1/3 outside the default zone the flow file is 00010003.flo in a folder ending in .04d.
  // Point 5 of that node gets 00000005.flo in the subfolder 00010003.pnt.
  std::string base = Hex(to.net, 4) + Hex(to.node, 4);
  if (to.point != 0) {
    folder /= base + ".pnt";
    base = "0000" + Hex(to.point, 4);
  }
  return {folder, folder / (base + ".flo"), folder / (base + ".bsy")};
}

bool WriteFileAtomically(const std::filesystem::path& path, const std::vector<uint8_t>& bytes,
                         std::string& error, bool durable) {
  // The temporary file is in the target's own folder because rename cannot cross file systems. Its
  // leading dot also keeps IsPacketName from accepting it.
  const std::filesystem::path temp =
      path.parent_path() / ("." + path.filename().string() + "." + std::to_string(getpid()));
  // Clears what an earlier process with the same id may have left, since O_EXCL below refuses an
  // existing file.
  unlink(temp.c_str());
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = SystemError(temp, "cannot be created", errno);
    return false;
  }
  const bool written = WriteAll(fd, bytes.data(), bytes.size()) && (!durable || fsync(fd) == 0);
  // Saved at once because close may overwrite errno. The message below uses it when writing
  // failed, and the current errno when the rename did.
  const int write_error = errno;
  close(fd);
  // rename replaces a symlink at path rather than writing through it.
  if (!written || rename(temp.c_str(), path.c_str()) != 0) {
    error = SystemError(path, "cannot be written", written ? errno : write_error);
    unlink(temp.c_str());
    return false;
  }
  if (durable) SyncFolder(path.parent_path());
  return true;
}

AttachResult Attach(const OutboundOptions& options, const FtnAddress& to,
                    std::vector<Attachment>& attachments) {
  AttachResult result;
  // The copies first: a flow line never names a file not yet whole. Nothing
  // here is flushed to the disk: the packet lives in the league database
  // until acknowledged, and a copy or flow line lost to a crash only means
  // it goes again after the set scans (a damaged copy is set aside there).
  for (Attachment& a : attachments) {
    if (!a.previousName.empty() && IsRegularFile(options.spool / a.previousName)) {
      a.name = a.previousName;  // still waiting for the mailer: no second copy
      continue;
    }
    if (!WriteFileAtomically(options.spool / a.freshName, a.bytes, result.error,
                             /*durable=*/false)) {
      return result;
    }
    a.name = a.freshName;
  }

  const FlowPaths paths = FlowPathsFor(options, to);
  std::error_code ec;
  // The error is ignored here: if the folder is missing, creating the busy file below fails and
  // reports it.
  std::filesystem::create_directories(paths.folder, ec);
  const auto deadline = std::chrono::steady_clock::now() + options.busyWait;
  int busy_fd = -1;
  for (;;) {
    // O_EXCL makes creation the lock, as only one program can create the file. The deadline is
    // looked at after an attempt, so even a wait of zero tries once.
    busy_fd = open(paths.busy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (busy_fd >= 0) break;
    if (errno != EEXIST) {
      result.error = SystemError(paths.busy, "cannot be created", errno);
      return result;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      struct stat st {};
      result.busy = true;
      result.error = paths.busy.string() + " is held by another program (the mailer)";
      // Age only adds a hint to the message. The busy file is left for a person to remove, as a
      // mailer may still be running.
      if (lstat(paths.busy.c_str(), &st) == 0 &&
          std::chrono::system_clock::now() - std::chrono::system_clock::from_time_t(st.st_mtime) >
              options.staleBusy) {
        result.error += "; it is over " + std::to_string(options.staleBusy.count() / 60) +
                        " minutes old: if no mailer is running, a crashed one left it; remove it";
      }
      return result;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // The process id is only information. The file's existence is the lock, so a failed write is
  // ignored and closing it below releases nothing.
  const std::string pid = std::to_string(getpid()) + "\n";
  (void)WriteAll(busy_fd, reinterpret_cast<const uint8_t*>(pid.data()), pid.size());
  close(busy_fd);

  // Read only once the lock is held, because the mailer may have changed the flow file during the
  // wait.
  const std::string flow = ReadSmallFile(paths.flow);
  std::string lines;
  for (const Attachment& a : attachments) {
    // The caret tells the mailer to delete the file once sent, which is why a copy still in the
    // spool counts as waiting. The path is absolute because the mailer may run in another folder.
    const std::string line = "^" + std::filesystem::absolute(options.spool / a.name).string();
    if (flow.find(line + "\n") != std::string::npos ||
        flow.find(line + "\r\n") != std::string::npos) {
      continue;
    }
    lines += line + "\n";
  }
  if (!lines.empty()) {
    const int fd =
        open(paths.flow.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
      // Recorded without returning, so that the busy file is still removed below. Returning here
      // would lock the mailer out of this destination.
      result.error = SystemError(paths.flow, "cannot be opened", errno);
    } else {
      // A flow file whose last line lacks its end gets one first.
      if (!flow.empty() && flow.back() != '\n') lines.insert(0, "\n");
      if (!WriteAll(fd, reinterpret_cast<const uint8_t*>(lines.data()), lines.size())) {
        result.error = SystemError(paths.flow, "cannot be written", errno);
      }
      close(fd);
    }
  }
  unlink(paths.busy.c_str());
  result.ok = result.error.empty();
  return result;
}

// Accepts one to eight letters or digits, the packet extension in either case and, optionally, a
// dot with one to five digits.
bool IsPacketName(std::string_view name) {
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos || dot < 1 || dot > 8) return false;
  for (char c : name.substr(0, dot)) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  }
  std::string_view rest = name.substr(dot + 1);
  if (rest.size() < 3) return false;
  for (std::size_t i = 0; i < 3; ++i) {
    if (std::tolower(static_cast<unsigned char>(rest[i])) != kPacketExtension[i]) return false;
  }
  rest.remove_prefix(3);
  if (rest.empty()) return true;
  if (rest[0] != '.' || rest.size() < 2 || rest.size() > 6) return false;
  return std::all_of(rest.begin() + 1, rest.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

std::vector<std::string> ListInbound(const std::filesystem::path& inbound) {
  std::vector<std::string> names;
  DIR* dir = opendir(inbound.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = readdir(dir)) {
    if (IsPacketName(entry->d_name)) names.emplace_back(entry->d_name);
  }
  closedir(dir);
  // readdir promises no order, so sorting makes the result repeatable. A folder that cannot be
  // opened gives an empty list.
  std::sort(names.begin(), names.end());
  return names;
}

InboundRead ReadInboundFile(const std::filesystem::path& path, std::size_t max_size) {
  InboundRead result;
  // O_NONBLOCK keeps a named pipe from stalling the open until someone writes to it. O_NOFOLLOW
  // makes a symbolic link fail with ELOOP.
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) {
      result.vanished = true;
    } else if (errno == ELOOP) {
      result.problem = "a symbolic link, not a packet";
    } else {
      result.problem = std::string("cannot be read: ") + std::strerror(errno);
    }
    return result;
  }
  struct stat st {};
  // Checked on the open descriptor, so the file examined is the file read, even if the name is
  // replaced meanwhile.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    result.problem = "not a plain file";
  } else if (static_cast<std::size_t>(st.st_size) > max_size) {
    result.problem = "too big for a packet (" + std::to_string(st.st_size) + " bytes)";
  } else {
    // The extra byte reveals growth. With a limit of 100 and a file of 100 bytes, up to 101 are
    // read, and getting 101 means it grew past the limit.
    std::vector<uint8_t> bytes(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t got = 0;
    for (ssize_t n;
         got < bytes.size() && (n = read(fd, bytes.data() + got, bytes.size() - got)) != 0;) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      got += static_cast<std::size_t>(n);
    }
    if (got > max_size) {
      result.problem = "too big for a packet (it grew while read)";
    } else {
      bytes.resize(got);
      result.bytes = std::move(bytes);
    }
  }
  close(fd);
  return result;
}

std::string MoveAside(const std::filesystem::path& file, const std::filesystem::path& folder,
                      const std::string& stamp, const std::optional<std::vector<uint8_t>>& bytes,
                      std::string& error) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const std::string base = stamp + "-" + file.filename().string();
  for (int n = 0; n < 1000; ++n) {
    std::string name = n == 0 ? base : base + "-" + std::to_string(n);
    const std::filesystem::path target = folder / name;
    struct stat st {};
    // rename would silently replace an existing file, so a taken name moves on to the next: the
    // base name, then -1, -2 and so on up to -999.
    if (lstat(target.c_str(), &st) == 0) continue;
    if (rename(file.c_str(), target.c_str()) == 0) return name;
    // EXDEV means the folder is on another file system. Only then, and only if the caller has the
    // contents, is the file copied and the original removed.
    if (errno != EXDEV || !bytes) {
      error = SystemError(file, "cannot be moved aside", errno);
      return {};
    }
    if (!WriteFileAtomically(target, *bytes, error)) return {};
    if (unlink(file.c_str()) != 0 && errno != ENOENT) {
      // Here both a name and an error come back, since the copy exists but the original is still
      // in place. A caller has to look at error even when the name is not empty.
      error = SystemError(file, "was copied aside but cannot be removed", errno);
    }
    return name;
  }
  error = "no free name in " + folder.string();
  return {};
}

}  // namespace pewq::league
