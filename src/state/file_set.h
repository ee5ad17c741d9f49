// The files of a game folder changed as one set: every new version goes to
// a temporary file created exclusively beside the old one; a small journal
// lists the renames with each new file's size and checksum, and the save
// files (save_file.h) whose effect the set holds; all of them are flushed
// to the disk, then the journal is put in place and the folder flushed; the
// renames follow, the save files go, the folder is flushed again, and the
// journal goes. Whoever holds the commit lock next first finishes a journal
// it finds and removes temporary files that no journal names, so after a
// crash at any moment a program sees either the whole old set or the whole
// new one, and a save file goes exactly when the set holding its effect is
// in place.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "state/folder.h"
#include "state/state_files.h"

namespace pewq {

inline constexpr const char* kJournalFile = "pewq.jnl";
// Every temporary file of a set starts with this; nothing else may.
inline constexpr const char* kTempPrefix = "pewq-tmp.";

// Reads dir/name, which must be a regular file of exactly size bytes (see
// OpenGameFile in folder.h). A failure names the file.
[[nodiscard]] StateStatus ReadFixedFile(const std::filesystem::path& dir, const std::string& name,
                                        std::size_t size, std::vector<uint8_t>& bytes);
// The same in the folder open as dir_fd.
[[nodiscard]] StateStatus ReadFixedFile(int dir_fd, const std::string& name, std::size_t size,
                                        std::vector<uint8_t>& bytes);

struct FileImage {
  std::string name;  // a state file, kBulletinFile or kLeagueBoxFile
  std::vector<uint8_t> bytes;
};

// A save file a set consumes, with the checksum of the bytes that were
// applied: once the set is in place it is removed, or, when its player was
// no longer in the slot, renamed pewq-lost.* for its door to find.
struct ConsumedSave {
  std::string name;
  uint64_t checksum = 0;
  bool lost = false;
};

// Told of every step of writing or recovering a set, so a test can stop the
// process between any two of them or check their order. Steps: "created
// <name>", "partial <name>", "written <name>", "journal written", "flushed
// <name>" (a temporary file's bytes are on the disk; <name> is the file it
// replaces, or pewq.jnl), "journal renamed", "journal in place" (the folder
// flushed after it), "renamed <name>", "save removed" or "save lost" (one
// for each save file consumed, in order), "folder synced", "journal
// removed"; while recovering, "recovered <name>", "save removed" or "save
// lost", "folder synced", "journal removed". A door saving its visit first
// passes "save written" (its save file's bytes, not yet under a name) and
// "save published".
class CommitObserver {
 public:
  virtual ~CommitObserver() = default;
  virtual void Step(std::string_view step) = 0;
};

// Both below expect the caller to hold the game's commit lock.

// Writes files as one set, consuming saves with it. A set of one file and
// no save needs no journal: its rename alone is atomic; saves alone only go
// (and the folder is flushed). A failure before the journal is in place
// changes nothing.
[[nodiscard]] StateStatus WriteFileSet(const std::filesystem::path& dir,
                                       const std::vector<FileImage>& files,
                                       CommitObserver* observer = nullptr);

// The same in the folder open as dir_fd (dir names it in messages).
[[nodiscard]] StateStatus WriteFileSet(int dir_fd, const std::filesystem::path& dir,
                                       const std::vector<FileImage>& files,
                                       CommitObserver* observer = nullptr,
                                       const std::vector<ConsumedSave>& saves = {});

// Finishes a set a crashed program left behind, then removes temporary
// files. A journal is finished only when every file it names is either its
// temporary file, whole, or already in place: never half a set. Anything
// else leaves the folder as it is for the sysop, with an error. A save file
// it names goes only while it holds the bytes the journal recorded.
[[nodiscard]] StateStatus RecoverFileSet(const std::filesystem::path& dir,
                                         CommitObserver* observer = nullptr);

[[nodiscard]] StateStatus RecoverFileSet(int dir_fd, const std::filesystem::path& dir,
                                         CommitObserver* observer = nullptr);

// Whether the folder open as dir_fd holds a journal or temporary files for
// RecoverFileSet to deal with.
bool NeedsRecovery(int dir_fd);

// Creates and removes a temporary file in the folder the way a set does,
// so that a folder the program may not write is found before any work is
// done, with the system's reason ("Read-only file system"). Needs no lock:
// a program that recovers meanwhile may remove the file first. The status
// names the folder by its absolute path.
[[nodiscard]] StateStatus CheckFolderWritable(const std::filesystem::path& dir);

// Creates name in the folder open as dir_fd exclusively, never through a
// symlink, close-on-exec, with the owner and mode the sysop gave the game's
// files: those of the file it replaces when like_name is a regular file,
// else those of a state file beside it, else the umask's default. Returns
// the descriptor, or -1 with errno set.
int CreateGameFile(int dir_fd, const std::string& name, const std::string& like_name);
// Gives fd, a new file in the folder open as dir_fd, the owner and mode
// CreateGameFile gives.
void TakeGameFileOwner(int dir_fd, int fd, const std::string& like_name);

// Puts bytes in the folder open as dir_fd as a new save file
// (pewq-save.<pid>.<random>, save_file.h) in one step: written to a file
// without a name, locked (for as long as fd stays open: a door still
// waiting for its save), then linked under a name nothing has, so nobody
// ever sees it part written and nothing is followed or replaced. false
// when the filesystem has no unnamed files or the link cannot be made;
// nothing is left behind then.
bool PublishSaveFile(int dir_fd, const std::vector<uint8_t>& bytes, UniqueFd& fd, std::string& name,
                     CommitObserver* observer = nullptr);

}  // namespace pewq
