// Helpers for tests that work on real game folders: a temporary folder and
// whole-file byte reads and writes.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace pewq::testing {

class TempDir {
 public:
  TempDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "pewq-test-XXXXXX").string();
    path_ = ::mkdtemp(templ.data());
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// One 155-byte empty roster slot spelled out from the file layout: both
// names 30 spaces, street 1, cash 1500, a church name of church_spaces
// spaces (zero bytes after it), 1000 minutes, everything else 0.
inline std::vector<uint8_t> FreshSlotBytes(int church_spaces) {
  std::vector<uint8_t> b;
  for (int name = 0; name < 2; ++name) {
    b.push_back(30);
    b.insert(b.end(), 30, ' ');
  }
  b.insert(b.end(), {0, 0, 1, 0});  // reserved, street 1
  b.insert(b.end(), 14, 0);         // churchStreet .. choir
  b.insert(b.end(), {0x8B, 0x00, 0x00, 0x00, 0x80, 0x3B});  // 1500
  b.push_back(static_cast<uint8_t>(church_spaces));
  b.insert(b.end(), static_cast<std::size_t>(church_spaces), ' ');
  b.insert(b.end(), static_cast<std::size_t>(60 - church_spaces), 0);
  b.insert(b.end(), {0, 0, 0xE8, 0x03, 0, 0, 0, 0});  // righteousness, 1000, mood, drinks
  return b;
}

}  // namespace pewq::testing
