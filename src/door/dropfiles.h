// Readers of the BBS drop files (DORINFOx.DEF, PCBOARD.SYS, CHAIN.TXT,
// INFO.BBS, CALLINFO.BBS, DOOR.SYS, SFDOORS.DAT, JUMPER.DAT, DOOR32.SYS).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "door/door.h"

namespace pewq {

struct DropFileOutcome {
  enum class Kind { kOk, kFatal, kExit };
  Kind kind = Kind::kOk;
  std::string message;  // kFatal: the DoorFatal text; kExit: a local notice
  int exitCode = 0;     // kExit: e.g. 100 for a short PCBOARD.SYS
  std::string detail;   // kFatal: why, for the sysop (the folder, the file)
};

// Runs the reader of config.bbsType (3..14): fills caller, and config where
// the file says what it knows better (the port; the node and the socket of
// DOOR32.SYS; the BBS's and the sysop's names of CHAIN.TXT). localNotice
// shows the "Opening ..." lines on the local screen only. Finishing touches
// (upper case, node 0 -> 1, ansiColor, maxTime cap) are ReadDropFile's, not
// the readers'.
[[nodiscard]] DropFileOutcome ReadBbsDropFile(
    DoorConfig& config, DoorCaller& caller,
    const std::function<void(std::string_view)>& localNotice);

}  // namespace pewq
