/*
 * Keeps one caller's visit within its limits and brings it to an end. Minutes left are worked out
 * afresh from the wall clock, the start time and the sysop's adjustment, while pauses run on the
 * steady clock and look for a lost caller on each pass. Endings meet in End, which closes the line
 * once and throws DoorEnded; a time limit the game has asked to handle is thrown as DoorTimeUp
 * instead, with the line still open. The warning flags and timeUp_ record how far the limit has
 * come, for both the check and the forecast of its next due time.
 */
#include "door/supervisor.h"

#include <algorithm>

#include "door/door.h"
#include "door/local_screen.h"
#include "door/process_state.h"
#include "door/sysop_session.h"

namespace pewq {

namespace {

constexpr int64_t kMinuteMs = 60'000;

int SecondsOfDay(const TimeOfDay& t) { return t.hour * 3600 + t.minute * 60 + t.second; }

// Seconds from start to now, both times of day; a current hour below the
// start hour means midnight has passed (once).
int ElapsedSeconds(const TimeOfDay& start, const TimeOfDay& now) {
  // From 23:50:00 to 00:10:00 this gives 600 + 86400 - 85800 = 1200 seconds. A clock reading
  // earlier within the start hour itself adds no day, so the result can be negative.
  int seconds = SecondsOfDay(now);
  if (now.hour < start.hour) seconds += 24 * 3600;
  return seconds - SecondsOfDay(start);
}

}  // namespace

Supervisor::Supervisor(Door& door) : door_(door) {}

int16_t Supervisor::DoorMinutesLeft() {
  const int elapsed = ElapsedSeconds(door_.console_.startTime, door_.clock_.Now());
  // Part minutes are dropped: 3725 seconds are 60 + 2 = 62 minutes, so a limit of 60 with an
  // adjustment of 4 leaves 2.
  const int minutes = (elapsed / 3600) * 60 + (elapsed % 3600) / 60;
  return static_cast<int16_t>(door_.caller_.timeLimit + door_.console_.timeAdjust - minutes);
}

void Supervisor::Pause(int milliseconds) {
  door_.output_.Flush();
  Clock& clock = door_.clock_;
  // The end is fixed once, so a wait that returns early does not lengthen the pause. The caller is
  // checked before the time, so even a pause of no length looks for a hang-up once.
  const int64_t end = clock.SteadyMs() + clock.PauseLength(milliseconds);
  for (;;) {
    CheckCaller(false);
    if (clock.SteadyMs() >= end) return;
    door_.input_.WaitOnce(end, KeyInput::WaitFor::kTime);
  }
}

void Supervisor::CheckCaller(bool noLineIsGone) {
  const bool hung_up = ProcessState::Get().HungUp();
  if (door_.caller_.localMode) {
    if (hung_up) LocalKeyboardGone();
    return;
  }
  // With a link its carrier alone decides, whatever the hang-up flag or noLineIsGone says. Without
  // one, either of those two is enough to end the run.
  if (door_.link_ ? door_.link_->Carrier() : !noLineIsGone && !hung_up) return;
  door_.output_.LocalWriteLn();
  door_.output_.LocalWriteLn("Carrier Dropped, returning to BBS.");
  End(DoorEndReason::kCarrierLost, 0);
}

void Supervisor::LocalKeyboardGone() {
  door_.output_.LocalWriteLn();
  door_.output_.LocalWriteLn("Local keyboard closed, returning to BBS.");
  End(DoorEndReason::kCarrierLost, 0);
}

void Supervisor::DoorError(std::string_view text) {
  std::string line = "\a\aERROR: ";
  line += text;
  line += "\r\n\a\a";
  // This strips the bells inside text as well as the four added here.
  if (door_.config_.quietMode) std::erase(line, '\a');
  door_.local_.Write(line, false);
  // The pause also watches the caller, so this call can throw DoorEnded with kCarrierLost.
  // DoorFatal then never reaches its own End.
  Pause(2000);
}

void Supervisor::DoorFatal(std::string_view text, int exitCode, std::string_view detail) {
  DoorError(text);
  End(DoorEndReason::kFatal, exitCode, detail.empty() ? text : detail);
}

// A visit closed after the time limit was reached is logged as ended by it.
void Supervisor::DoorClose() {
  End(timeUp_ ? DoorEndReason::kTimeLimit : DoorEndReason::kClosed, 0);
}

void Supervisor::End(DoorEndReason reason, int exitCode, std::string_view detail) {
  if (!closing_) {
    // Set before the work below, so an End reached again later skips the closing steps and only
    // throws. The order matters: output is flushed to the link, the link drained, and only then
    // closed.
    closing_ = true;
    door_.output_.Flush();
    if (door_.link_ && !door_.caller_.localMode) {
      door_.link_->Drain();
      door_.output_.LocalWriteLn("De-initializing fossil.");
      door_.link_->Close();
    }
    door_.local_.SetColor(7, 0);
    door_.local_.Flush();
  }
  // The detail is copied into the exception, because the text behind the view may be gone once the
  // stack unwinds.
  throw DoorEnded{reason, exitCode, std::string(detail)};
}

bool Supervisor::HandleHotKey(uint8_t scan) {
  DoorConsole& console = door_.console_;
  switch (scan) {
    case kScanUp:
      // The change counts from the next DoorMinutesLeft. Warnings already given stay given, even
      // when added time lifts the visit back above their threshold.
      console.timeAdjust = static_cast<int16_t>(console.timeAdjust + 2);
      break;
    case kScanDown:
      console.timeAdjust = static_cast<int16_t>(console.timeAdjust - 2);
      break;
    case kScanAltC:
      SysopChat(door_);
      break;
    case kScanAltD:
      SysopShell(door_);
      break;
    case kScanAltH:
      ShowHotKeyHelp();
      break;
    case kScanAltI:
      ShowSystemInfo();
      break;
    default:
      return false;
  }
  return true;
}

void Supervisor::DoorStatusLine() {
  const DoorConfig& config = door_.config_;
  DoorConsole& console = door_.console_;
  LocalScreen& local = door_.local_;
  const int fore = config.statusFore;
  const int back = config.statusBack;
  const int16_t left = DoorMinutesLeft();
  // shownMinutes_ starts at INT_MIN, which no int16_t equals, so the first call draws. When only
  // the minutes differ, the names stay as they are and the blanks after "min" cover what a longer
  // number leaves behind, as when 10 turns to 9.
  if (console.statusDirty || left != shownMinutes_) {
    if (console.statusDirty) {
      local.StatusClear(fore, back);
      local.StatusText(1, door_.caller_.userFirstName + " " + door_.caller_.userLastName, fore,
                       back);
      std::string name = "Your Door Name - Node " + std::to_string(config.nodeNumber);
      // Centres the name on column 40: for node 1 it has 23 characters and starts at 40 - 11 = 29.
      local.StatusText(40 - static_cast<int>(name.size()) / 2, name, fore, back);
      console.statusDirty = false;
    }
    // Whole minutes, as the limit is kept: the line changes once a minute,
    // so an idle door need not wake more often to keep it right.
    local.StatusText(70, std::to_string(left) + " min   ", fore, back);
    local.Flush();
    shownMinutes_ = left;
  }
}

void Supervisor::KeepTimeLimit() {
  if (timeUp_) return;
  const int16_t left = DoorMinutesLeft();
  if (left < 1) {
    // Set before anything is written, so later calls return at once and DoorClose reports
    // kTimeLimit for a visit the game closes itself.
    timeUp_ = true;
    door_.console_.pagingOn = false;  // no "<More>" wait inside the way out
    door_.output_.DoorWriteLn("(*** Time limit exceeded ***)");
    door_.output_.DoorWriteLn("");
    if (quitAtLimit_) throw DoorTimeUp{{DoorEndReason::kTimeLimit, 0, {}}};
    End(DoorEndReason::kTimeLimit, 0);
  }
  if (left <= 1 && !warnedAt1_) {
    // Both flags are set, so a visit that drops straight from 7 minutes to 1 does not get the
    // 5-minute warning afterwards. The text names the real number left, since a cut by the sysop
    // can skip over 5.
    warnedAt1_ = warnedAt5_ = true;
    WarnOnALine("(*** 1 minute left: then your game is saved and you return to the BBS ***)");
  } else if (left <= 5 && !warnedAt5_) {
    warnedAt5_ = true;
    WarnOnALine("(*** " + std::to_string(left) + " minutes left of your time on the BBS ***)");
  }
}

int64_t Supervisor::NextTimeLimitDue(int64_t now) {
  if (timeUp_) return -1;
  // The next step not yet announced: the first warning, the second, or the limit itself.
  const int threshold = !warnedAt5_ ? 5 : !warnedAt1_ ? 1 : 0;
  // Whole minutes left fall to the threshold when the visit's elapsed time
  // reaches (limit - threshold) minutes.
  const int limit = door_.caller_.timeLimit + door_.console_.timeAdjust;
  const TimeOfDay tod = door_.clock_.Now();
  const int64_t elapsed =
      ElapsedSeconds(door_.console_.startTime, tod) * 1000LL + tod.hundredths * 10;
  // With a limit of 60, no warning given and 50 minutes gone, (60 - 5) * 60000 - 3000000 leaves
  // 300000 ms. A step already passed gives now, never an earlier time.
  return now + std::max<int64_t>(0, (limit - threshold) * kMinuteMs - elapsed);
}

int64_t Supervisor::NextStatusMinute(int64_t now) {
  const TimeOfDay tod = door_.clock_.Now();
  int64_t into_minute =
      (ElapsedSeconds(door_.console_.startTime, tod) * 1000LL + tod.hundredths * 10) % kMinuteMs;
  // The remainder keeps the sign of a negative elapsed time: -2000 becomes 58000, so the next turn
  // is 2000 ms away. The wait is always between 1 and 60000 ms.
  if (into_minute < 0) into_minute += kMinuteMs;
  return now + kMinuteMs - into_minute;
}

void Supervisor::WarnOnALine(std::string_view text) {
  CallerOutput& output = door_.output_;
  // Read before colour 12 replaces it. A negative value is not put back.
  const int color = output.callerColor_;
  if (!output.atLineStart_) output.DoorWrite("\r\n");
  output.DoorSetColor(12);
  output.DoorWrite("\a" + std::string(text) + "\r\n");
  if (color >= 0) output.DoorSetColor(color);
}

void Supervisor::WarnInactivity() {
  WarnOnALine("(*** Press a key within a minute, or you will be returned to the BBS ***)");
}

void Supervisor::EndForInactivity() {
  // Off before the lines below are written, for the same reason as in KeepTimeLimit.
  door_.console_.pagingOn = false;
  door_.output_.DoorWriteLn("(*** Inactivity timeout ***)");
  door_.output_.DoorWriteLn("");
  End(DoorEndReason::kInactivity, 0);
}

void Supervisor::ShowHotKeyHelp() {
  CallerOutput& output = door_.output_;
  LocalScreen& local = door_.local_;
  output.DoorWriteLn("");
  output.DoorWriteLn("Sysop using system, please stand-by....");
  // The caller's notice has to go out before the wait for a local key, which holds up the game.
  output.Flush();
  // Kept because the help text changes the local colours; they are set again before the screen
  // comes back.
  const int fore = output.localFore_;
  const int back = output.localBack_;
  local.SaveScreen();
  local.ClearWindow();
  output.SetLocalColor(14, 0);
  local.Write(LocalBox(" Door Layer Hot-Key Help Info  "), false);
  auto label = [&](std::string_view key, std::string_view name) {
    output.SetLocalColor(11, 0);
    local.Write(key, false);
    output.SetLocalColor(7, 0);
    output.LocalWriteLn(name);
  };
  label("UP-ARR: ", "Time limit + 2");
  label("DN-ARR: ", "Time limit - 2");
  label("ALT-C:  ", "Forced Chat");
  label("ALT-D:  ", "Drop To Dos");
  label("ALT-H:  ", "Help");
  label("ALT-I:  ", "System Info");
  local.GotoXY(1, 20);
  output.SetLocalColor(10, 0);
  local.Write("- Any key to continue -", false);
  door_.input_.WaitLocalKey();
  output.SetLocalColor(fore, back);
  local.RestoreScreen();
  local.Flush();
}

void Supervisor::ShowSystemInfo() {
  const DoorConfig& c = door_.config_;
  const DoorCaller& u = door_.caller_;
  CallerOutput& output = door_.output_;
  BbsTypeInfo info = BbsTypeTable(c.bbsType);
  std::string drop_file = info.dropFile;
  // Only the first lower-case x gives way to the node number: a name like DOORx.SYS on node 3
  // would show as DOOR3.SYS.
  if (std::size_t x = drop_file.find('x'); x != std::string::npos) {
    drop_file.replace(x, 1, std::to_string(c.nodeNumber));
  }
  output.LocalWriteLn();
  door_.local_.Write(LocalBox("  Current System Information   "), false);
  output.LocalWriteLn();
  output.LocalWriteLn("   Baud rate: " + std::to_string(u.baudRate));
  output.LocalWriteLn(std::string("       Local: ") + (u.localMode ? "TRUE" : "FALSE"));
  output.LocalWriteLn("    Graphics: " + std::to_string(u.graphicsLevel));
  output.LocalWriteLn("   Time left: " + std::to_string(u.timeLimit));
  output.LocalWriteLn("    Com Port: " + std::to_string(c.comPort));
  output.LocalWriteLn("        User: " + u.userFirstName + " " + u.userLastName);
  output.LocalWriteLn("Access level: " + std::to_string(u.securityLevel));
  output.LocalWriteLn(" Node number: " + std::to_string(c.nodeNumber));
  output.LocalWriteLn(" Locked Baud: " + (c.lockedBaud != 0 ? std::to_string(c.lockedBaud)
                                                            : std::string("Not Locked")));
  output.LocalWriteLn();
  output.LocalWriteLn(std::string("Software....: ") + info.displayName);
  output.LocalWriteLn("Drop file...: " + drop_file);
  output.LocalWriteLn("Drop Path...: " + c.dropPath);
  output.LocalWriteLn();
  Pause(250);
}

}  // namespace pewq
