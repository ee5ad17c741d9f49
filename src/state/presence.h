// Visits under way. A visit holds a presence for its whole length: a file
// pewq-visit.<pid> in the game folder, locked (flock) while the visit's
// process lives, holding one line about the visit. A presence whose file is
// not locked belongs to a process that died; it counts for nothing and is
// removed under the commit lock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "state/folder.h"
#include "state/records.h"
#include "state/state_files.h"

namespace pewq {

inline constexpr const char* kPresencePrefix = "pewq-visit.";

struct VisitInfo {
  int node = 0;
  int64_t pid = 0;
  int64_t startTime = 0;  // seconds since the epoch
  int slot = 0;           // the roster slot, 0 until known (or reserved for a new caller)
  Name30 realName;        // the caller's name as the roster matches it
  Name30 handle;
  std::string file;  // the presence file's name in the game folder (filled by the listing)
};

// The line a presence file holds: node, pid, start time, slot, name and
// handle, separated by tabs; control bytes, tabs and backslashes in the
// names are written as \xHH.
std::string PresenceLine(const VisitInfo& info);
// false when the line is not one PresenceLine wrote.
bool ParsePresenceLine(const std::string& line, VisitInfo& info);

// A visit's presence; the destructor removes it. Made by GameStore::EnterVisit.
class Presence {
 public:
  Presence(const Presence&) = delete;
  Presence& operator=(const Presence&) = delete;
  ~Presence();

  // Rewrites the line. Call it inside a Commit whose roster decided the slot,
  // so that whoever commits next sees the slot together with that roster.
  [[nodiscard]] StateStatus Update(const VisitInfo& info);
  const VisitInfo& info() const { return info_; }
  const std::string& file() const { return info_.file; }

 private:
  friend class GameStore;
  Presence(UniqueFd dir_fd, UniqueFd fd, VisitInfo info)
      : dir_fd_(std::move(dir_fd)), fd_(std::move(fd)), info_(std::move(info)) {}

  UniqueFd dir_fd_;
  UniqueFd fd_;
  VisitInfo info_;
};

// The live visits of a game folder, in file name order. With remove_stale
// (only under the commit lock) the presences of dead processes are removed.
std::vector<VisitInfo> ListVisits(const std::filesystem::path& dir, bool remove_stale = false);
std::vector<VisitInfo> ListVisits(int dir_fd, bool remove_stale);

}  // namespace pewq
