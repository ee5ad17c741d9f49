// How the door is set up: pewq.cfg and the command line, read into one
// value, DoorConfig, before the door starts (ReadDoorConfig, door.h).
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/dos.h"
#include "door/charset.h"

namespace pewq {

enum class BbsType : uint8_t {
  kMaint = 0,
  kLocal = 1,
  kSysop = 2,
  kQbbs = 3,
  kPcb12 = 4,
  kWwiv = 5,
  kNone6 = 6,
  kRbbs = 7,
  kPhoenix = 8,
  kWildcat = 9,
  kPcb14 = 10,
  kDoorSys = 11,
  kSpitfire = 12,
  kTwoAm = 13,
  kDoor32 = 14,
};

enum class LinkKind { kSerial, kStdio, kSocket };

// How DoorClearScreen clears the caller's screen.
enum class ClearScreenMode {
  kAnsi,  // form feed, ESC[2J, ESC[H for an ANSI caller (today's terminals ignore the form feed)
  kFormFeed,  // CLEARSCREEN FF: the form feed alone
};

// How this door is set up: pewq.cfg and the command line (ReadDoorConfig), a
// value read once at start and reset with = {}. The drop file completes it
// where it knows better (the line's port; DOOR32.SYS the node and the
// socket; CHAIN.TXT the BBS's and the sysop's names), and so may a local
// logon (the node); from then on it stays as DoorOpen leaves it.
struct DoorConfig {
  BbsType bbsType = BbsType::kLocal;
  std::string sysopFirstName = "ORVAL";
  std::string sysopLastName = "PINNOCK";
  std::string bbsName = "The Not-Yet-Named bbs";
  uint16_t maxTime = 999;
  bool quietMode = false;
  bool localColor = true;
  uint8_t statusFore = 0;
  uint8_t statusBack = 7;
  bool statusOn = true;
  bool color1Mode = false;
  uint32_t lockedBaud = 0;
  uint8_t comPort = 1;  // COMPORT, FORCECOM; ReadDropFile takes the drop file's
  uint8_t nodeNumber = 1;
  std::string dropPath;
  // Linux links.
  LinkKind linkKind = LinkKind::kSerial;
  std::string comDevice;  // empty: /dev/ttyS(comPort - 1)
  int telnetMode = -1;    // -1 default for the link, 0 off, 1 on
  int socketHandle = -1;  // /H<n> or DOOR32.SYS line 2
  int inactivityMinutes = 10;
  std::string logFile;
  Charset charset = Charset::kCp437;  // CHARSET, /C
  ClearScreenMode clearScreen = ClearScreenMode::kAnsi;
  // Settings of the DOS door kit that nothing here uses, read and kept so a
  // sysop's pewq.cfg reads as written: the local screen is a terminal (no
  // BIOS writes for NODIRECT, no tall mode for 43LINE), the kernel drives
  // every serial line (INTERNAL), and the sound card drove nothing even then.
  bool noDirect = false;
  bool tallScreen = false;
  bool useFossil = true;
  bool soundBlaster = false;
  uint16_t sbIrq = 7;
  uint16_t sbPort = 0x220;
};

enum class RunMode { kNone, kMaint, kLocal, kSysop };

// The switches /B /C /H /L /M /N /P /S: sets lockedBaud, charset,
// socketHandle, nodeNumber and dropPath in config (dropPath is reset first)
// and returns the run mode of the last /L, /M or /S. Switch letters in
// either case; values keep their case. A /C naming no character set is
// left out and, when badSwitch is given, put there.
RunMode ParseDoorCommandLine(DoorConfig& config, const std::vector<std::string>& args,
                             std::string* badSwitch = nullptr);

// What is wrong with a pewq.cfg.
struct DoorConfigProblem {
  enum class Kind {
    kInvalidParameter,  // a keyword's value is not one it takes
    kEmpty,             // no keyword line at all
  };
  Kind kind = Kind::kInvalidParameter;
  int line = 0;      // 1-based line of the first invalid parameter
  std::string text;  // that line as written
  std::string hint;  // what its keyword takes: "STATUS takes ON or OFF"
};

// Applies the lines of a pewq.cfg to config: DOS text lines (DosTextLines),
// and a UTF-8 byte-order mark (the names shown to callers are then taken
// from UTF-8 into code page 437). Every line is applied; the first problem
// is returned.
[[nodiscard]] std::optional<DoorConfigProblem> ApplyDoorConfig(DoorConfig& config,
                                                               std::istream& lines);

// Converts a number as DoorReadInt does (ParseWholeNumber): the 32-bit value,
// or 0 for a text that is no number or lies outside 32 bits. Callers keep
// the width they need.
inline int32_t ParseDoorNumber(std::string_view text) {
  const std::optional<WholeNumber> number = ParseWholeNumber(text);
  return number ? number->Value32() : 0;
}

}  // namespace pewq
