// The private folder a fuzzer writes its inputs to, for the readers that
// take a file. Header only: a fuzzer links its own library alone.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace pewq::testing {

// Made on first use, kept for the whole run (never destroyed) and removed
// at exit.
inline const std::filesystem::path& FuzzDir() {
  namespace fs = std::filesystem;
  static const fs::path* dir = [] {
    std::string templ = (fs::temp_directory_path() / "pewq-fuzz-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) std::abort();
    auto* made = new fs::path(templ);
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(FuzzDir(), ignored);
    });
    return made;
  }();
  return *dir;
}

}  // namespace pewq::testing
