// Reading a fixed-size state file, and replacing a file so that a crash or a
// full disk leaves either the whole old or the whole new file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "state/state_files.h"

namespace pewq {

// Reads the first size bytes of dir/name into bytes; anything after them is
// ignored. A missing or shorter file is an error naming the file.
[[nodiscard]] StateStatus ReadFixedFile(const std::filesystem::path& dir, const std::string& name,
                                        std::size_t size, std::vector<uint8_t>& bytes);

// Writes a new version of dir/name beside it ("name.tmp") and renames it over
// the old one on Commit. Dropped without Commit, the temporary file goes and
// the old file stays as it was.
class AtomicFile {
 public:
  AtomicFile() = default;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile();

  [[nodiscard]] StateStatus Open(const std::filesystem::path& dir, const std::string& name);
  // Writes all bytes and flushes them to the disk.
  [[nodiscard]] StateStatus Write(std::span<const uint8_t> bytes);
  // Puts the new file in place of the old one.
  [[nodiscard]] StateStatus Commit();

 private:
  StateStatus Fail(const std::string& what, int error);

  std::filesystem::path dir_;
  std::string name_;
  std::filesystem::path temp_;
  int fd_ = -1;
  bool written_ = false;
};

// Writes several files crash-safely: every new version is written and flushed
// before the first rename, and the renames go in the given order.
struct FileImage {
  std::string name;
  std::vector<uint8_t> bytes;
};
[[nodiscard]] StateStatus WriteFilesSafely(const std::filesystem::path& dir,
                                           const std::vector<FileImage>& files);

// Test seam: called at each step of a save ("open <name>", "partial <name>",
// "written <name>", "renamed <name>") so a test can stop the process there.
void SetSaveStepHookForTesting(std::function<void(std::string_view step)> hook);

}  // namespace pewq
