// The door console: every game screen is written through one Door, which
// mirrors output to the caller and the local screen, reads keys and lines
// from either side, pages, shows screen files and supervises the caller.
//
// Every end of the program after DoorOpen has begun (DoorClose, carrier
// loss, time-out, a fatal error) runs the closing path once and then throws
// DoorEnded, which main() catches to exit with its code. Nothing of a visit
// is saved on the way out, which is exactly the carrier-loss rule.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "door/caller_keys.h"
#include "door/charset.h"
#include "door/door_config.h"
#include "door/platform.h"

namespace pewq {

class LocalScreen;
struct LocalKey;

enum class DoorEndReason {
  kClosed,       // the game's DoorClose
  kCarrierLost,  // carrier, EOF, hang-up
  kTimeLimit,
  kInactivity,
  kFatal,  // DoorFatal, a configuration or drop-file error
  kHelp,   // "?" on the command line
  kConfigMissing,
};

struct DoorEnded {
  DoorEndReason reason;
  int exitCode;
  std::string detail;  // a fatal error's cause, for standard error and LOGFILE
};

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

// The console's own state: DoorOpen sets it up and only the Door changes it.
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

  // How the door is set up and who is calling: DoorOpen fills both; a door
  // started without it (tests, benchmarks) is given them here.
  DoorConfig& Config() { return config_; }
  const DoorConfig& Config() const { return config_; }
  DoorCaller& Caller() { return caller_; }
  const DoorCaller& Caller() const { return caller_; }
  // The console's state, to look at.
  const DoorConsole& Console() const { return console_; }
  // "<More>" paging of DoorWriteLn; on from the start.
  void SetPaging(bool on) { console_.pagingOn = on; }
  // A key taken outside DoorReadKey (the sysop's chat) starts the "<More>"
  // count again, as every key read does.
  void RestartLineCount() { console_.lineCount = 1; }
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
  [[noreturn]] void DoorClose();

  void DoorClearScreen();
  void DoorWrite(std::string_view text);
  void DoorWriteLn(std::string_view text = {});
  // Foreground n as ESC[0;3Xm (0..7) or ESC[1;3Xm (8..15), sent on every
  // call. 16 and above blink with the colour of the low four bits:
  // ESC[0;5;3Xm or ESC[5;1;3Xm (28 and 140 both give ESC[5;1;31m).
  void DoorSetColor(int n);
  void DoorGotoXY(int column, int row);
  // One key; the caller's cursor keys arrive as 5, 24, 4, 19; 1 and 14
  // never. Waiting, it tests the carrier, draws the status line and
  // enforces the time limit (status line on) and INACTIVITY, with a warning
  // a minute before. It blocks in one poll on the line, the keyboard and
  // the hang-up signal, until the next of those things is due.
  uint8_t DoorReadKey();
  std::string DoorReadLine();
  int16_t DoorReadInt();
  void DoorShowFile(const std::string& fileName);
  // Looks at the line and the keyboard at most once between two flushes of
  // output, so a screen file's key checks cost no system call per byte.
  bool DoorKeyAvailable();
  int16_t DoorMinutesLeft();
  // Formatted text channel: every character goes through DoorWrite; its line
  // ends ("\r\n" is written for std::endl and '\n') do not count for paging.
  std::ostream& DoorOutput();

  // A pause the game asks for: output is flushed first. A caller who hangs
  // up meanwhile ends the run at once; keys typed wait for the next read.
  void Pause(int milliseconds);

  void DoorError(std::string_view text);
  // DoorError, then the end with exitCode; detail (else text) says why on
  // standard error and in LOGFILE.
  [[noreturn]] void DoorFatal(std::string_view text, int exitCode, std::string_view detail = {});
  // Ends the run through the closing path with the given reason.
  [[noreturn]] void End(DoorEndReason reason, int exitCode = 0, std::string_view detail = {});

  // Sends what is buffered for the caller and the local screen. The console
  // flushes by itself before it blocks (a key wait with no key yet, a
  // pause), at every clear screen and at the end; keys typed ahead are read
  // without one.
  void Flush();

  // The steps of DoorOpen, each usable on its own.
  void ReadDropFile();
  void LocalLogon();
  void SysopFastLogon();
  void MaintLogon();
  // The sysop's local screens (hot keys ALT-H and ALT-I).
  void ShowHotKeyHelp();
  void ShowSystemInfo();
  // Local screen only: text and a line end (CR LF).
  void LocalWriteLn(std::string_view text = {});
  // One line typed on the local keyboard (logons); the keyboard's end ends
  // the run like a lost carrier.
  std::string LocalReadLine();

  // For the sysop's chat, which reads both sides itself (no hot keys, no
  // time checks): the caller's next decoded key if one has arrived; never
  // waits.
  std::optional<CallerKey> NextCallerKey();
  // Blocks until either side may have a key, or until the escape window of
  // a begun sequence has passed; ends the run when the caller is gone.
  void WaitForInput();

 private:
  class Impl;
  // What a wait is for: it returns early only when that has arrived.
  enum class WaitFor { kAnyKey, kLocalKey, kTime };
  CallerKey DoorWaitKey();
  void DoorStatusLine();
  bool HandleHotKey(uint8_t scan);
  LocalKey WaitLocalKey();
  // Ends the run when the caller is gone (in local mode: the terminal hung
  // up). A remote door with no line yet (still starting) is ended only by a
  // hang-up signal, or when noLineIsGone.
  void CheckCaller(bool noLineIsGone);
  // Nobody is left to type at a local door (the terminal closed or hung
  // up): the run ends as a lost caller's does.
  [[noreturn]] void LocalKeyboardGone();
  // Flushes, then blocks once in the clock's Wait on the line, the keyboard
  // and the hang-up signal until deadline (steady ms; -1: none), and reads
  // what arrived into their buffers.
  void WaitOnce(int64_t deadline, WaitFor what);
  // One look at the line and the keyboard without waiting, at most once
  // between two flushes.
  void PollInput();
  // One clock Wait on the line, the keyboard and (wakeOnHangup) the hang-up
  // signal; what became readable is read into its buffer.
  void PollSources(int timeout, bool wakeOnHangup);
  bool InputWaiting();
  void WarnInactivity();
  void SetLocalColor(int fore, int back);
  void SendToCaller(std::string_view bytes);

  Clock& clock_;
  LocalScreen& local_;
  std::unique_ptr<CallerLink> link_;
  DoorConfig config_;
  DoorCaller caller_;
  DoorConsole console_;
  std::vector<std::string> args_;
  std::unique_ptr<Impl> impl_;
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
