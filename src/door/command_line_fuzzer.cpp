// libFuzzer target for the door's command line: the input split at zero
// bytes is argv[1..].
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "door/door.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace pewq;
  std::vector<std::string> args(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.emplace_back();
    } else {
      args.back() += static_cast<char>(data[i]);
    }
  }
  DoorConfig config;
  config.dropPath = "stale/";
  const RunMode mode = ParseDoorCommandLine(config, args);
  if (mode != RunMode::kNone && mode != RunMode::kMaint && mode != RunMode::kLocal &&
      mode != RunMode::kSysop) {
    std::abort();
  }
  // A drop path is either empty (the working folder) or ends in a separator.
  const std::string& path = config.dropPath;
  if (!path.empty() && path.back() != '/' && path.back() != '\\') std::abort();
  return 0;
}
