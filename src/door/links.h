// The caller's line on Linux: serial tty, inherited socket, or stdio, with
// telnet handled where the configuration says so.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "door/door.h"
#include "door/platform.h"

namespace pewq {

struct LinkOpenResult {
  std::unique_ptr<CallerLink> link;  // null when the line could not be opened
  std::string error;                 // why, for the local screen
  std::string note;                  // opened, but not quite as asked (a speed the port lacks)
};

// Opens the line DoorOpen needs for a remote caller (caller.localMode
// false). LINK STDIO is always standard input and output; otherwise a
// socketHandle that is an open socket wins, and else config.linkKind. It also has the
// process's signal handling installed (process_state.h): SIGPIPE ignored,
// SIGHUP a hang-up.
[[nodiscard]] LinkOpenResult OpenCallerLink(const DoorConfig& config, const DoorCaller& caller);

// A send that makes no progress for this long means the caller is gone.
inline constexpr int kSendStallMs = 60'000;

// How often a wait looks at a modem's DCD line, which wakes no poll: a
// dropped carrier is noticed within this time.
inline constexpr int kCarrierPollMs = 150;

// A link over descriptors that already exist (a socket, pipe or tty), not
// closed by the link. Used by OpenCallerLink and by tests.
[[nodiscard]] std::unique_ptr<CallerLink> MakeStreamLink(int inFd, int outFd, bool telnet,
                                                         int stallMs = kSendStallMs);

// True when fd is an open socket.
[[nodiscard]] bool IsOpenSocket(int fd);

// True when the caller is the socket named by /H or DOOR32.SYS.
[[nodiscard]] bool HandedSocket(const DoorConfig& config);

// Appends one line to config.logFile (nothing when it is empty): the time,
// the node, the caller, the link and the event, e.g. "start" or
// "end: carrier lost".
void LogRunEvent(const DoorConfig& config, const DoorCaller& caller, std::string_view event);

// A text for LogRunEvent naming how a run ended.
[[nodiscard]] std::string_view DescribeEndReason(DoorEndReason reason);

}  // namespace pewq
