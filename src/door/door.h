// The door: DoorOpen sets it up from pewq.cfg, the command line and the
// drop file, and it owns the caller's line, the local screen and the
// console's parts, each with a narrow interface of its own, as WWIV splits
// its console:
//   CallerOutput  what the caller and the local screen are sent;
//   KeyInput      keys and lines from either side;
//   ScreenFiles   the "<More>" paging and screen files;
//   Supervisor    time left, carrier, status line, inactivity, the sysop's
//                 hot keys, pauses and the end of the run (DoorEnded).
// The game holds the parts it uses.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "door/caller_output.h"
#include "door/charset.h"
#include "door/door_config.h"
#include "door/key_input.h"
#include "door/platform.h"
#include "door/screen_files.h"
#include "door/supervisor.h"

namespace pewq {

class LocalScreen;

// Exit codes of the door program besides 0 (README, "Exit codes"). The
// start-up failures take codes of sysexits.h that no file error number of
// the state files shares.
inline constexpr int kExitDropFile = 66;        // the drop file or its folder cannot be read
inline constexpr int kExitLine = 69;            // the caller's line cannot be opened
inline constexpr int kExitCharset = 72;         // no code page 437 conversion in the C library
inline constexpr int kExitConfig = 78;          // pewq.cfg or a switch is empty or wrong
inline constexpr int kExitShortPcBoard = 100;   // PCBOARD.SYS shorter than its record
inline constexpr int kExitConfigMissing = 104;  // no pewq.cfg

// The caller, from the drop file or a local logon: ReadDropFile starts it
// afresh.
struct DoorCaller {
  std::string userFirstName;  // upper case, at most 30 characters once DoorOpen returns
  std::string userLastName;
  uint32_t baudRate = 0;
  bool localMode = false;  // nobody on the line: the sysop plays at the local keyboard
  uint8_t graphicsLevel = 3;
  bool ansiColor = true;
  bool utf8Caller = false;  // CHARSET UTF8, or AUTO and the terminal answered so
  int16_t securityLevel = 0;
  int16_t timeLimit = 120;  // minutes, no more than maxTime
};

// The console's own state: DoorOpen sets it up and only the Door's parts
// change it.
struct DoorConsole {
  TimeOfDay startTime;      // the visit's start, to the second: the Door's making, then DoorOpen
  int16_t timeAdjust = 0;   // minutes the sysop gave (+2) or took (-2) with the arrow keys
  bool pagingOn = true;     // "<More>" after 23 lines of DoorWriteLn
  int16_t lineCount = 1;    // 1 + the DoorWriteLn lines since the last clear screen or key read
  bool localAnsi = false;   // the local screen interprets ANSI: inside DoorShowFile only
  std::string stackBuffer;  // the rest of a typed line after its first ";"
  bool statusDirty = true;  // the status line's names are to be drawn again
};

// The colour DoorOpen sets, and DoorShowFile and the sysop's chat end with.
inline constexpr uint8_t kDefaultFore = 7;

// Why the door cannot start: the ERROR line for the local screen (text),
// and the reason for standard error and LOGFILE (detail).
struct DoorStartFailure {
  DoorEndReason reason = DoorEndReason::kFatal;
  int exitCode = 0;
  std::string text;
  std::string detail;
};

// pewq.cfg and the command line as read once at start.
struct DoorConfigRead {
  DoorConfig config;  // as far as it was read: a bad pewq.cfg leaves the command line unread
  std::optional<DoorStartFailure> failure;
};

// Reads configFileName (found in any letter case), then the command line,
// whose /L, /M or /S then decides the BBS type.
[[nodiscard]] DoorConfigRead ReadDoorConfig(const std::string& configFileName,
                                            const std::vector<std::string>& args);

class Door {
 public:
  // link may be null (local mode only); local may be a headless screen.
  Door(Clock& clock, LocalScreen& local, std::unique_ptr<CallerLink> link = nullptr);
  ~Door();
  Door(const Door&) = delete;
  Door& operator=(const Door&) = delete;

  // The console's parts.
  CallerOutput& Output() { return output_; }
  KeyInput& Input() { return input_; }
  ScreenFiles& Files() { return files_; }
  Supervisor& Supervision() { return supervisor_; }

  // How the door is set up and who is calling: DoorOpen fills both; a door
  // started without it (tests, benchmarks) is given them here.
  DoorConfig& Config() { return config_; }
  const DoorConfig& Config() const { return config_; }
  DoorCaller& Caller() { return caller_; }
  const DoorCaller& Caller() const { return caller_; }
  // The console's state, to look at.
  const DoorConsole& Console() const { return console_; }
  Clock& GetClock() { return clock_; }
  LocalScreen& Local() { return local_; }
  CallerLink* Link() { return link_.get(); }
  // The sysop's drop to a shell closes the line and opens it again.
  std::unique_ptr<CallerLink> TakeLink() { return std::move(link_); }
  // A UTF-8 caller's line is wrapped to convert both ways.
  void SetLink(std::unique_ptr<CallerLink> link);

  // Starts the door layer from pewq.cfg, the command line and the drop file.
  void DoorOpen(const std::string& configFileName, const std::vector<std::string>& args);
  // The same with pewq.cfg and the command line already read (ReadDoorConfig,
  // once per run); a failure there is reported and ends the run.
  void DoorOpen(DoorConfigRead read, const std::vector<std::string>& args);

  // The steps of DoorOpen, each usable on its own.
  void ReadDropFile();
  void LocalLogon();
  void SysopFastLogon();
  void MaintLogon();

 private:
  // The parts share the line, the screen, the set-up and the console's
  // state through their door.
  friend class CallerOutput;
  friend class KeyInput;
  friend class ScreenFiles;
  friend class Supervisor;

  Clock& clock_;
  LocalScreen& local_;
  std::unique_ptr<CallerLink> link_;
  DoorConfig config_;
  DoorCaller caller_;
  DoorConsole console_;
  std::vector<std::string> args_;
  CallerOutput output_;
  KeyInput input_;
  ScreenFiles files_;
  Supervisor supervisor_;
};

// "JOHN Q PUBLIC" -> "JOHN", "QPUBLIC": the text before the first space, and
// every later character that is not a space.
void SplitName(std::string_view name, std::string& first, std::string& last);

struct BbsTypeInfo {
  const char* displayName;
  const char* dropFile;  // "x" stands for the node number
};
BbsTypeInfo BbsTypeTable(BbsType type);

// A code page 437 single-line box (three lines, CR LF) around 31 columns.
std::string LocalBox(std::string_view inner);

}  // namespace pewq
