// The caller's line on Linux: serial tty, inherited socket, or stdio, with
// telnet handled where the configuration says so.
#pragma once

#include <memory>
#include <string>

#include "doorlayer/door.h"
#include "doorlayer/platform.h"

namespace pewq {

struct LinkOpenResult {
  std::unique_ptr<CallerLink> link;  // null when the line could not be opened
  std::string error;                 // why, for the local screen
};

// Opens the line DoorOpen needs for a remote caller (state.localMode false).
[[nodiscard]] LinkOpenResult OpenCallerLink(const DoorState& state);

}  // namespace pewq
