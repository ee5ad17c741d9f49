#include "door/key_input.h"

#include <algorithm>
#include <climits>

#include "door/door.h"
#include "door/local_screen.h"
#include "door/process_state.h"

namespace pewq {

namespace {

constexpr int64_t kMinuteMs = 60'000;
// Once the time limit is reached, a key wait on the way out (the closing
// screen's "Press any key") lasts this long, then goes on as if Enter had
// been pressed: the BBS's time is up.
constexpr int kTimeUpGraceMs = 10'000;

// Control bytes (NUL and TAB too: they would reach the bulletin and other
// callers' screens raw) and, from a code page 437 terminal, the upper half.
// A UTF-8 caller's characters arrive already decoded into code page 437, so
// theirs are kept.
bool ReplacedInLine(uint8_t c, bool utf8Caller) {
  return c <= 7 || (c >= 9 && c <= 12) || (c >= 14 && c <= 31) || c == 127 ||
         (c > 127 && !utf8Caller);
}

}  // namespace

KeyInput::KeyInput(Door& door) : door_(door) {}

bool KeyInput::InputWaiting() {
  if (door_.local_.KeyPending()) return true;
  if (door_.caller_.localMode || !door_.link_) return false;
  return keys_.Pending() || door_.link_->ByteAvailable();
}

bool KeyInput::DoorKeyAvailable() {
  if (InputWaiting()) return true;
  PollInput();
  return InputWaiting();
}

void KeyInput::WaitOnce(int64_t deadline, WaitFor what) {
  door_.output_.Flush();
  CallerLink* link = door_.link_.get();
  const bool remote = !door_.caller_.localMode && link != nullptr;
  // A scripted caller may answer what the flush sent; a key that is
  // already here needs no wait.
  if (what != WaitFor::kTime && door_.local_.KeyPending()) return;
  if (what == WaitFor::kAnyKey && remote && link->ByteAvailable()) return;
  int timeout = -1;
  if (deadline >= 0) {
    timeout = static_cast<int>(std::clamp<int64_t>(deadline - door_.clock_.SteadyMs(), 0, INT_MAX));
  }
  if (remote && link->CarrierPollMs() >= 0) {
    timeout = timeout < 0 ? link->CarrierPollMs() : std::min(timeout, link->CarrierPollMs());
  }
  PollSources(timeout, true);
}

void KeyInput::PollInput() {
  if (polledAt_ == door_.output_.flushes_) return;
  polledAt_ = door_.output_.flushes_;
  PollSources(0, false);
}

void KeyInput::PollSources(int timeout, bool wakeOnHangup) {
  const int line = !door_.caller_.localMode && door_.link_ ? door_.link_->WaitHandle() : -1;
  const int keyboard = door_.local_.WaitHandle();
  const int hangup = wakeOnHangup ? ProcessState::Get().WakeHandle() : -1;
  pollfd fds[3];
  std::size_t count = 0;
  for (int fd : {line, keyboard, hangup}) {
    if (fd >= 0) fds[count++] = {fd, POLLIN, 0};
  }
  // Nothing to look at without waiting; a wait with nothing to watch still
  // lets its time pass.
  if (count == 0 && timeout == 0) return;
  door_.clock_.Wait(std::span<pollfd>(fds, count), timeout);
  for (std::size_t i = 0; i < count; ++i) {
    if (fds[i].revents == 0) continue;
    if (fds[i].fd == line) door_.link_->ReadAvailable();
    if (fds[i].fd == keyboard) door_.local_.ReadAvailable();
  }
}

std::optional<CallerKey> KeyInput::NextCallerKey() {
  if (door_.caller_.localMode || !door_.link_) return std::nullopt;
  CallerLink& link = *door_.link_;
  if (link.ByteAvailable()) {
    while (link.ByteAvailable()) keys_.Feed(link.Receive());
    lastFed_ = door_.clock_.SteadyMs();
  } else if (keys_.WantsWindow() && door_.clock_.SteadyMs() - lastFed_ >= kEscapeWindowMs) {
    keys_.Timeout();
  }
  return keys_.Next();
}

void KeyInput::WaitForInput() {
  door_.supervisor_.CheckCaller(true);
  const int64_t window = keys_.WantsWindow() ? lastFed_ + kEscapeWindowMs : -1;
  WaitOnce(window, WaitFor::kAnyKey);
  door_.supervisor_.CheckCaller(true);
}

// The next key from either side. Each pass tests the carrier, takes the
// sysop's key before the caller's, keeps the status line and the time
// limit, and then blocks once until a key, a hang-up or the next thing due:
// the end of an escape window, the status line's next minute, the
// inactivity warning or its end, the time limit's warning or the limit, the
// end of the grace after it.
CallerKey KeyInput::DoorWaitKey() {
  const DoorConfig& config = door_.config_;
  Supervisor& supervisor = door_.supervisor_;
  const bool remote = !door_.caller_.localMode;
  const int64_t inactivity =
      config.inactivityMinutes > 0 ? config.inactivityMinutes * kMinuteMs : -1;
  int64_t idle_since = door_.clock_.SteadyMs();
  bool warned = false;
  const int64_t give_up =
      supervisor.TimeIsUp() ? idle_since + door_.clock_.PauseLength(kTimeUpGraceMs) : -1;
  for (;;) {
    supervisor.CheckCaller(true);
    // The sysop's key first, and the caller's only in a pass without one.
    // Taking the caller's and then letting a local key replace it would
    // throw the caller's keystroke away; left on the line, it is read in
    // the next pass.
    const LocalKey local = door_.local_.ReadKey();
    std::optional<CallerKey> key;
    if (local.kind == LocalKey::Kind::kChar) {
      key = CallerKey{CallerKey::Kind::kKey, local.code};
    } else if (local.kind == LocalKey::Kind::kExtended) {
      if (!supervisor.HandleHotKey(local.code)) {
        key = CallerKey{CallerKey::Kind::kScan, local.code};
      } else {
        // The sysop's keys count as activity: a long chat must not end
        // the visit the moment it closes.
        idle_since = door_.clock_.SteadyMs();
        warned = false;
      }
    } else if (local.kind == LocalKey::Kind::kEof && !remote) {
      supervisor.LocalKeyboardGone();
    }
    if (local.kind == LocalKey::Kind::kNone || local.kind == LocalKey::Kind::kEof)
      key = NextCallerKey();

    if (config.statusOn) supervisor.DoorStatusLine();
    supervisor.KeepTimeLimit();
    if (key) return *key;
    if (local.kind == LocalKey::Kind::kExtended) continue;  // a hot key ran; look again

    const int64_t now = door_.clock_.SteadyMs();
    if (give_up >= 0 && now >= give_up) return CallerKey{CallerKey::Kind::kKey, 13};
    int64_t deadline = give_up;
    auto due = [&deadline](int64_t at) {
      if (at >= 0) deadline = deadline < 0 ? at : std::min(deadline, at);
    };
    // Woken once when a warning or the limit falls due, status line or not.
    due(supervisor.NextTimeLimitDue(now));
    if (inactivity > 0) {
      if (now - idle_since >= inactivity) supervisor.EndForInactivity();
      // A minute's warning, where the limit leaves room for one.
      if (!warned && inactivity > kMinuteMs && now - idle_since >= inactivity - kMinuteMs) {
        supervisor.WarnInactivity();
        warned = true;
      }
      due(idle_since + (warned || inactivity <= kMinuteMs ? inactivity : inactivity - kMinuteMs));
    }
    if (keys_.WantsWindow()) due(lastFed_ + kEscapeWindowMs);
    if (config.statusOn) due(supervisor.NextStatusMinute(now));
    WaitOnce(deadline, WaitFor::kAnyKey);
  }
}

CallerKey KeyInput::ReadCallerKey() {
  door_.console_.lineCount = 1;
  for (;;) {
    const CallerKey key = DoorWaitKey();
    // The door kit never handed Ctrl-A or Ctrl-N to a game.
    if (key.kind == CallerKey::Kind::kKey && (key.code == 14 || key.code == 1)) continue;
    return key;
  }
}

uint8_t KeyInput::DoorReadKey() { return ReadCallerKey().code; }

bool LateSequence::Swallows(uint8_t byte) {
  switch (state_) {
    case State::kNone:
      return false;
    case State::kAfterEsc:
      state_ = byte == '[' ? State::kCsi : byte == 'O' ? State::kSs3 : State::kNone;
      return state_ != State::kNone;
    case State::kCsi:
      if (byte >= 0x20 && byte <= 0x3F) return true;
      state_ = State::kNone;
      return byte >= 0x40 && byte <= 0x7E;
    case State::kSs3:
      state_ = State::kNone;
      return byte >= 0x40 && byte <= 0x7E;
  }
  return false;
}

std::string KeyInput::DoorReadLine() {
  DoorConsole& console = door_.console_;
  CallerOutput& output = door_.output_;
  console.lineCount = 1;
  std::string result;
  bool from_stack = false;
  if (!console.stackBuffer.empty()) {
    std::size_t semi = console.stackBuffer.find(';');
    result = console.stackBuffer.substr(0, semi);
    console.stackBuffer = semi == std::string::npos ? "" : console.stackBuffer.substr(semi + 1);
    if (!result.empty()) {
      output.DoorWrite(result);
      from_stack = true;
    }
  }
  if (!from_stack) {
    result.clear();
    LateSequence late;
    for (;;) {
      const CallerKey key = ReadCallerKey();
      // Keys that are no text are dropped, as the menus ignore them: the
      // arrows, Alt and the sysop's extended keys, a lone Esc, and what
      // follows an Esc as the rest of a key sent a byte at a time.
      if (key.kind == CallerKey::Kind::kHeld) {
        // Alt and a letter; an O may also start a function key whose last
        // byte is still to come.
        (void)late.Swallows(key.code);
        continue;
      }
      if (key.kind != CallerKey::Kind::kKey) {
        late = {};
        continue;
      }
      uint8_t k = key.code;
      if (k == 27) {
        late.AfterEsc();
        continue;
      }
      if (late.Swallows(k)) continue;
      // ssh -T and raw TCP clients end a line with LF alone.
      if (k == 13 || k == 10) break;
      // Today's telnet and SSH clients (xterm and most Linux terminals) send
      // DEL for the backspace key, SyncTERM and DOS terminals BS: both erase.
      if (k == 127) k = 8;
      if (ReplacedInLine(k, door_.caller_.utf8Caller)) k = '.';
      if (k == 8) {
        if (!result.empty()) {
          result.pop_back();
          output.DoorWrite("\b \b");
        }
        continue;
      }
      if (result.size() < 255) result += static_cast<char>(k);
      char echo = static_cast<char>(k);
      output.DoorWrite(std::string_view(&echo, 1));
    }
    std::size_t semi = result.find(';');
    if (semi != std::string::npos) {
      console.stackBuffer = result.substr(semi + 1);
      result.resize(semi);
    }
  }
  output.DoorWriteLn("");
  return result;
}

int16_t KeyInput::DoorReadInt() {
  return static_cast<int16_t>(static_cast<uint16_t>(ParseDoorNumber(DoorReadLine())));
}

LocalKey KeyInput::WaitLocalKey() {
  for (;;) {
    LocalKey key = door_.local_.ReadKey();
    if (key.kind != LocalKey::Kind::kNone) return key;
    door_.supervisor_.CheckCaller(false);
    WaitOnce(-1, WaitFor::kLocalKey);
  }
}

std::string KeyInput::LocalReadLine() {
  LocalScreen& local = door_.local_;
  door_.output_.Flush();
  std::string line;
  for (;;) {
    LocalKey key = WaitLocalKey();
    if (key.kind == LocalKey::Kind::kEof) door_.supervisor_.LocalKeyboardGone();
    if (key.kind != LocalKey::Kind::kChar) continue;
    if (key.code == 13) break;
    if (key.code == 8) {
      if (!line.empty()) {
        line.pop_back();
        local.Write("\b \b", false);
      }
    } else if (key.code >= 32 && line.size() < 255) {
      line += static_cast<char>(key.code);
      local.Write(line.substr(line.size() - 1), false);
    }
    // The echo goes out when the next key is waited for (WaitOnce flushes),
    // so keys typed ahead or pasted are echoed in one write, as in the game.
  }
  door_.output_.LocalWriteLn();
  return line;
}

}  // namespace pewq
