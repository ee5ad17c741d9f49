// Supervision of a caller's visit: the time left, the carrier, the status
// line, inactivity, the sysop's hot keys and screens, pauses, and the end
// of the run.
//
// Every end of the program after DoorOpen has begun (DoorClose, carrier
// loss, time-out, a fatal error) runs the closing path once and then throws
// DoorEnded, which main() catches to exit with its code. Nothing of a visit
// is saved on the way out, which is exactly the carrier-loss rule.
#pragma once

#include <climits>
#include <cstdint>
#include <string>
#include <string_view>

namespace pewq {

class Door;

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

// The BBS's time limit reached while the game can close the visit as
// quitting closes it (Supervisor::QuitAtTimeLimit): the game catches it and
// ends the visit that way, saved. The closing path has not run yet.
struct DoorTimeUp : DoorEnded {};

class Supervisor {
 public:
  explicit Supervisor(Door& door);
  Supervisor(const Supervisor&) = delete;
  Supervisor& operator=(const Supervisor&) = delete;

  int16_t DoorMinutesLeft();
  // While on, the time limit throws DoorTimeUp to the game, which ends the
  // visit as quitting does; while off (before the caller has a player) it
  // ends the run.
  void QuitAtTimeLimit(bool on) { quitAtLimit_ = on; }
  // The time limit has been reached: only the way out is left.
  [[nodiscard]] bool TimeIsUp() const { return timeUp_; }
  // A pause the game asks for: output is flushed first. A caller who hangs
  // up meanwhile ends the run at once; keys typed wait for the next read.
  void Pause(int milliseconds);

  void DoorError(std::string_view text);
  // DoorError, then the end with exitCode; detail (else text) says why on
  // standard error and in LOGFILE.
  [[noreturn]] void DoorFatal(std::string_view text, int exitCode, std::string_view detail = {});
  [[noreturn]] void DoorClose();
  // Ends the run through the closing path with the given reason.
  [[noreturn]] void End(DoorEndReason reason, int exitCode = 0, std::string_view detail = {});

  // The sysop's local screens (hot keys ALT-H and ALT-I).
  void ShowHotKeyHelp();
  void ShowSystemInfo();

 private:
  friend class KeyInput;

  // Ends the run when the caller is gone (in local mode: the terminal hung
  // up). A remote door with no line yet (still starting) is ended only by a
  // hang-up signal, or when noLineIsGone.
  void CheckCaller(bool noLineIsGone);
  // Nobody is left to type at a local door (the terminal closed or hung
  // up): the run ends as a lost caller's does.
  [[noreturn]] void LocalKeyboardGone();
  // The sysop's keys during a key wait; false for a key that is no hot key.
  bool HandleHotKey(uint8_t scan);
  // Draws what changed on the status line.
  void DoorStatusLine();
  // The BBS's time limit, kept with or without the status line: a warning
  // at 5 minutes left and at 1, and at none the end (DoorTimeUp or End).
  void KeepTimeLimit();
  // When (steady ms) the next warning or the limit falls due; -1 once the
  // time is up.
  int64_t NextTimeLimitDue(int64_t now);
  // A warning on a line of its own, as BBSes warn: what the caller was
  // typing goes on below it in the colour it had.
  void WarnOnALine(std::string_view text);
  void WarnInactivity();
  [[noreturn]] void EndForInactivity();
  // When the status line's minute next turns (steady ms), from now.
  int64_t NextStatusMinute(int64_t now);

  Door& door_;
  bool closing_ = false;
  int shownMinutes_ = INT_MIN;  // the status line's time left as drawn
  bool warnedAt5_ = false;      // the time limit's warnings given
  bool warnedAt1_ = false;
  bool timeUp_ = false;
  bool quitAtLimit_ = false;
};

}  // namespace pewq
