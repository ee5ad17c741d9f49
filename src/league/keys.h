// This board's Ed25519 key pair in its own file in the game folder
// (pewleague.key): 64 bytes, mode 0600, created exclusively and never
// through a symlink. The secret half is never printed, logged or put in the
// league database, which the door and web exports read.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "league/packet.h"

namespace pewq::league {

struct KeyResult {
  std::optional<SecretKey> key;
  std::string error;
  int errorNumber = 0;  // errno of a failed file operation
};

// Makes a new key pair in path. An existing file is refused unless replace
// is set; even then a symlink or anything but a regular file is refused.
KeyResult CreateKeyFile(const std::filesystem::path& path, bool replace);

// Reads the key pair, refusing a symlink, a file others may read, or a
// file of the wrong size or whose halves do not match.
KeyResult ReadKeyFile(const std::filesystem::path& path);

}  // namespace pewq::league
