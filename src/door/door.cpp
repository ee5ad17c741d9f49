#include "door/door.h"

#include <algorithm>
#include <climits>
#include <fstream>
#include <streambuf>

#include "door/links.h"
#include "door/local_screen.h"
#include "door/process_state.h"
#include "door/sysop_session.h"

namespace pewq {

namespace {

constexpr char kEsc = 27;
// Output waits in the buffer until the door waits, pauses, clears or ends;
// a long run of text leaves in pieces of this size.
constexpr std::size_t kSendChunk = 4096;
constexpr int64_t kMinuteMs = 60'000;

// Colour table: below 100 "ESC[0;<v>m", above 100 "ESC[1;<v-100>m".
constexpr int kColorTable[16] = {30,  34,  32,  36,  31,  35,  33,  37,
                                 130, 134, 132, 136, 131, 135, 133, 137};

int SecondsOfDay(const TimeOfDay& t) { return t.hour * 3600 + t.minute * 60 + t.second; }

// Seconds from start to now, both times of day; a current hour below the
// start hour means midnight has passed (once).
int ElapsedSeconds(const TimeOfDay& start, const TimeOfDay& now) {
  int seconds = SecondsOfDay(now);
  if (now.hour < start.hour) seconds += 24 * 3600;
  return seconds - SecondsOfDay(start);
}

// Control bytes (NUL and TAB too: they would reach the bulletin and other
// callers' screens raw) and, from a code page 437 terminal, the upper half.
// A UTF-8 caller's characters arrive already decoded into code page 437, so
// theirs are kept.
bool ReplacedInLine(uint8_t c, bool utf8Caller) {
  return c <= 7 || (c >= 9 && c <= 12) || (c >= 14 && c <= 31) || c == 127 ||
         (c > 127 && !utf8Caller);
}

}  // namespace

// A code page 437 single-line box around one line of 31 columns.
std::string LocalBox(std::string_view inner) {
  const std::string bar(31, '\xC4');
  return "\xDA" + bar + "\xBF\r\n\xB3" + std::string(inner) + "\xB3\r\n\xC0" + bar + "\xD9\r\n";
}

// The text channel: characters go to DoorWrite, '\n' as CR LF.
class DoorStreamBuf : public std::streambuf {
 public:
  explicit DoorStreamBuf(Door& door) : door_(door) {}

 protected:
  int_type overflow(int_type ch) override {
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
    char c = traits_type::to_char_type(ch);
    if (c == '\n') {
      door_.DoorWrite("\r\n");
    } else {
      door_.DoorWrite(std::string_view(&c, 1));
    }
    return ch;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    std::string_view text(s, static_cast<std::size_t>(n));
    while (!text.empty()) {
      std::size_t nl = text.find('\n');
      if (nl == std::string_view::npos) {
        door_.DoorWrite(text);
        break;
      }
      if (nl > 0) door_.DoorWrite(text.substr(0, nl));
      door_.DoorWrite("\r\n");
      text.remove_prefix(nl + 1);
    }
    return n;
  }

 private:
  Door& door_;
};

class Door::Impl {
 public:
  explicit Impl(Door& door) : streambuf(door), out(&streambuf) {}
  DoorStreamBuf streambuf;
  std::ostream out;
  std::string pending;  // bytes for the caller not yet sent
  bool closing = false;
  int shownMinutes = INT_MIN;  // the status line's time left as drawn
  int localFore = 7;
  int localBack = 0;
  bool blinking = false;    // the caller's terminal was last set to blink
  int callerColor = -1;     // the last DoorSetColor, -1 none
  bool atLineStart = true;  // the caller's cursor is in column 1
  CallerKeyDecoder keys;
  int64_t lastFed = 0;   // when the decoder last got a byte
  bool polled = false;   // input looked at since the last flush
  uint64_t flushes = 0;  // output flushes so far
};

Door::Door(Clock& clock, LocalScreen& local, std::unique_ptr<CallerLink> link)
    : clock_(clock), local_(local), link_(std::move(link)), impl_(std::make_unique<Impl>(*this)) {
  console_.startTime = clock_.Now();
  console_.startTime.hundredths = 0;
}

Door::~Door() = default;

std::ostream& Door::DoorOutput() { return impl_->out; }

void Door::SetLink(std::unique_ptr<CallerLink> link) {
  if (link && caller_.utf8Caller) link = std::make_unique<CharsetLink>(std::move(link), true);
  link_ = std::move(link);
}

void Door::Flush() {
  impl_->polled = false;
  ++impl_->flushes;
  if (!impl_->pending.empty()) {
    if (link_ && !caller_.localMode) link_->Send(impl_->pending);
    impl_->pending.clear();
  }
  local_.Flush();
}

void Door::SendToCaller(std::string_view bytes) {
  if (!caller_.localMode && link_) impl_->pending.append(bytes);
}

void Door::DoorWrite(std::string_view text) {
  if (!caller_.localMode && link_) {
    impl_->pending.append(text);
    if (impl_->pending.size() >= kSendChunk) {
      link_->Send(impl_->pending);
      impl_->pending.clear();
      impl_->polled = false;
      ++impl_->flushes;
    }
  }
  if (!text.empty()) impl_->atLineStart = text.back() == '\n';
  if (config_.quietMode && text.find('\a') != std::string_view::npos) {
    std::string quiet(text);
    std::erase(quiet, '\a');
    local_.Write(quiet, console_.localAnsi);
  } else {
    local_.Write(text, console_.localAnsi);
  }
}

void Door::DoorWriteLn(std::string_view text) {
  DoorWrite(text);
  DoorWrite("\r\n");
  if (++console_.lineCount >= 24) {
    console_.lineCount = 1;
    if (console_.pagingOn) {
      DoorWrite("<More>");
      DoorReadKey();
      DoorWrite("\b\b\b\b\b\b");
      local_.Write("      \b\b\b\b\b\b", false);
    }
  }
}

void Door::LocalWriteLn(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  local_.Write(line, false);
}

void Door::DoorClearScreen() {
  if (!caller_.localMode && link_) {
    impl_->pending += '\f';
    // PuTTY, xterm and every terminal of a UTF-8 BBS ignore the form feed.
    if (caller_.ansiColor && config_.clearScreen == ClearScreenMode::kAnsi)
      impl_->pending += "\x1b[2J\x1b[H";
  }
  impl_->atLineStart = true;
  local_.ClearWindow();
  console_.lineCount = 1;
  Flush();
}

void Door::DoorSetColor(int n) {
  if (!caller_.ansiColor) return;
  n &= 0xFF;
  impl_->callerColor = n;
  if (config_.localColor) SetLocalColor(n, impl_->localBack);
  if (caller_.localMode || !link_) return;
  // 16 and above: blinking, with the colour of the low four bits. A normal
  // colour resets the attributes as the table's do, so blink follows the 0.
  int value = kColorTable[n & 15];
  std::string seq(1, kEsc);
  if (n < 16) {
    if (value < 100) {
      seq += "[0;" + std::to_string(value);
    } else {
      // A bright colour keeps the attributes, blinking too: after a blinking
      // colour the attributes are reset first.
      seq += (impl_->blinking ? "[0;1;" : "[1;") + std::to_string(value - 100);
    }
    impl_->blinking = false;
  } else {
    seq += value < 100 ? "[0;5;" + std::to_string(value) : "[5;1;" + std::to_string(value - 100);
    impl_->blinking = true;
  }
  seq += 'm';
  impl_->pending += seq;
}

void Door::DoorGotoXY(int column, int row) {
  local_.GotoXY(column, row);
  impl_->atLineStart = column == 1;
  if (caller_.localMode || !link_) return;
  impl_->pending +=
      std::string(1, kEsc) + "[" + std::to_string(row) + ";" + std::to_string(column) + "f";
}

bool Door::InputWaiting() {
  if (local_.KeyPending()) return true;
  if (caller_.localMode || !link_) return false;
  return impl_->keys.Pending() || link_->ByteAvailable();
}

bool Door::DoorKeyAvailable() {
  if (InputWaiting()) return true;
  PollInput();
  return InputWaiting();
}

int16_t Door::DoorMinutesLeft() {
  const int elapsed = ElapsedSeconds(console_.startTime, clock_.Now());
  const int minutes = (elapsed / 3600) * 60 + (elapsed % 3600) / 60;
  return static_cast<int16_t>(caller_.timeLimit + console_.timeAdjust - minutes);
}

void Door::Pause(int milliseconds) {
  Flush();
  const int64_t end = clock_.SteadyMs() + clock_.PauseLength(milliseconds);
  for (;;) {
    CheckCaller(false);
    if (clock_.SteadyMs() >= end) return;
    WaitOnce(end, WaitFor::kTime);
  }
}

void Door::CheckCaller(bool noLineIsGone) {
  const bool hung_up = ProcessState::Get().HungUp();
  if (caller_.localMode) {
    if (hung_up) LocalKeyboardGone();
    return;
  }
  if (link_ ? link_->Carrier() : !noLineIsGone && !hung_up) return;
  LocalWriteLn();
  LocalWriteLn("Carrier Dropped, returning to BBS.");
  End(DoorEndReason::kCarrierLost, 0);
}

void Door::LocalKeyboardGone() {
  LocalWriteLn();
  LocalWriteLn("Local keyboard closed, returning to BBS.");
  End(DoorEndReason::kCarrierLost, 0);
}

void Door::WaitOnce(int64_t deadline, WaitFor what) {
  Flush();
  const bool remote = !caller_.localMode && link_ != nullptr;
  // A scripted caller may answer what the flush sent; a key that is
  // already here needs no wait.
  if (what != WaitFor::kTime && local_.KeyPending()) return;
  if (what == WaitFor::kAnyKey && remote && link_->ByteAvailable()) return;
  int timeout = -1;
  if (deadline >= 0)
    timeout = static_cast<int>(std::clamp<int64_t>(deadline - clock_.SteadyMs(), 0, INT_MAX));
  if (remote && link_->CarrierPollMs() >= 0) {
    timeout = timeout < 0 ? link_->CarrierPollMs() : std::min(timeout, link_->CarrierPollMs());
  }
  PollSources(timeout, true);
}

void Door::PollInput() {
  if (impl_->polled) return;
  impl_->polled = true;
  PollSources(0, false);
}

void Door::PollSources(int timeout, bool wakeOnHangup) {
  const int line = !caller_.localMode && link_ ? link_->WaitHandle() : -1;
  const int keyboard = local_.WaitHandle();
  const int hangup = wakeOnHangup ? ProcessState::Get().WakeHandle() : -1;
  pollfd fds[3];
  std::size_t count = 0;
  for (int fd : {line, keyboard, hangup}) {
    if (fd >= 0) fds[count++] = {fd, POLLIN, 0};
  }
  // Nothing to look at without waiting; a wait with nothing to watch still
  // lets its time pass.
  if (count == 0 && timeout == 0) return;
  clock_.Wait(std::span<pollfd>(fds, count), timeout);
  for (std::size_t i = 0; i < count; ++i) {
    if (fds[i].revents == 0) continue;
    if (fds[i].fd == line) link_->ReadAvailable();
    if (fds[i].fd == keyboard) local_.ReadAvailable();
  }
}

std::optional<CallerKey> Door::NextCallerKey() {
  if (caller_.localMode || !link_) return std::nullopt;
  CallerKeyDecoder& keys = impl_->keys;
  if (link_->ByteAvailable()) {
    while (link_->ByteAvailable()) keys.Feed(link_->Receive());
    impl_->lastFed = clock_.SteadyMs();
  } else if (keys.WantsWindow() && clock_.SteadyMs() - impl_->lastFed >= kEscapeWindowMs) {
    keys.Timeout();
  }
  return keys.Next();
}

void Door::WaitForInput() {
  CheckCaller(true);
  const int64_t window = impl_->keys.WantsWindow() ? impl_->lastFed + kEscapeWindowMs : -1;
  WaitOnce(window, WaitFor::kAnyKey);
  CheckCaller(true);
}

void Door::DoorError(std::string_view text) {
  std::string line = "\a\aERROR: ";
  line += text;
  line += "\r\n\a\a";
  if (config_.quietMode) std::erase(line, '\a');
  local_.Write(line, false);
  Pause(2000);
}

void Door::DoorFatal(std::string_view text, int exitCode, std::string_view detail) {
  DoorError(text);
  End(DoorEndReason::kFatal, exitCode, detail.empty() ? text : detail);
}

void Door::DoorClose() { End(DoorEndReason::kClosed, 0); }

void Door::End(DoorEndReason reason, int exitCode, std::string_view detail) {
  if (!impl_->closing) {
    impl_->closing = true;
    Flush();
    if (link_ && !caller_.localMode) {
      link_->Drain();
      LocalWriteLn("De-initializing fossil.");
      link_->Close();
    }
    local_.SetColor(7, 0);
    local_.Flush();
  }
  throw DoorEnded{reason, exitCode, std::string(detail)};
}

void Door::SetLocalColor(int fore, int back) {
  impl_->localFore = fore;
  impl_->localBack = back;
  local_.SetColor(fore, back);
}

bool Door::HandleHotKey(uint8_t scan) {
  switch (scan) {
    case kScanUp:
      console_.timeAdjust = static_cast<int16_t>(console_.timeAdjust + 2);
      break;
    case kScanDown:
      console_.timeAdjust = static_cast<int16_t>(console_.timeAdjust - 2);
      break;
    case kScanAltC:
      SysopChat(*this);
      break;
    case kScanAltD:
      SysopShell(*this);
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

void Door::DoorStatusLine() {
  const int fore = config_.statusFore;
  const int back = config_.statusBack;
  const int16_t left = DoorMinutesLeft();
  if (console_.statusDirty || left != impl_->shownMinutes) {
    if (console_.statusDirty) {
      local_.StatusClear(fore, back);
      local_.StatusText(1, caller_.userFirstName + " " + caller_.userLastName, fore, back);
      std::string name = "Your Door Name - Node " + std::to_string(config_.nodeNumber);
      local_.StatusText(40 - static_cast<int>(name.size()) / 2, name, fore, back);
      console_.statusDirty = false;
    }
    // Whole minutes, as the limit is kept: the line changes once a minute,
    // so an idle door need not wake more often to keep it right.
    local_.StatusText(70, std::to_string(left) + " min   ", fore, back);
    local_.Flush();
    impl_->shownMinutes = left;
  }
  if (left < 1) {
    console_.pagingOn = false;  // no "<More>" wait inside the way out
    DoorWriteLn("(*** Time limit exceeded ***)");
    DoorWriteLn("");
    End(DoorEndReason::kTimeLimit, 0);
  }
}

// One line of its own, as BBSes warn: what the caller was typing goes on
// below it in the colour it had.
void Door::WarnInactivity() {
  const int color = impl_->callerColor;
  if (!impl_->atLineStart) DoorWrite("\r\n");
  DoorSetColor(12);
  DoorWrite("\a(*** Press a key within a minute, or you will be returned to the BBS ***)\r\n");
  if (color >= 0) DoorSetColor(color);
}

// The next key from either side. Each pass tests the carrier, takes the
// sysop's key before the caller's, keeps the status line and the time
// limit, and then blocks once until a key, a hang-up or the next thing due:
// the end of an escape window, the status line's next minute, the
// inactivity warning or its end.
CallerKey Door::DoorWaitKey() {
  const bool remote = !caller_.localMode;
  const int64_t inactivity =
      config_.inactivityMinutes > 0 ? config_.inactivityMinutes * kMinuteMs : -1;
  int64_t idle_since = clock_.SteadyMs();
  bool warned = false;
  for (;;) {
    CheckCaller(true);
    // The sysop's key first, and the caller's only in a pass without one.
    // Taking the caller's and then letting a local key replace it would
    // throw the caller's keystroke away; left on the line, it is read in
    // the next pass.
    const LocalKey local = local_.ReadKey();
    std::optional<CallerKey> key;
    if (local.kind == LocalKey::Kind::kChar) {
      key = CallerKey{CallerKey::Kind::kKey, local.code};
    } else if (local.kind == LocalKey::Kind::kExtended) {
      if (!HandleHotKey(local.code)) {
        key = CallerKey{CallerKey::Kind::kKey, local.code};
      } else {
        // The sysop's keys count as activity: a long chat must not end
        // the visit the moment it closes.
        idle_since = clock_.SteadyMs();
        warned = false;
      }
    } else if (local.kind == LocalKey::Kind::kEof && !remote) {
      LocalKeyboardGone();
    }
    if (local.kind == LocalKey::Kind::kNone || local.kind == LocalKey::Kind::kEof)
      key = NextCallerKey();

    if (config_.statusOn) DoorStatusLine();
    if (key) return *key;
    if (local.kind == LocalKey::Kind::kExtended) continue;  // a hot key ran; look again

    const int64_t now = clock_.SteadyMs();
    int64_t deadline = -1;
    auto due = [&deadline](int64_t at) { deadline = deadline < 0 ? at : std::min(deadline, at); };
    if (inactivity > 0) {
      if (now - idle_since >= inactivity) {
        console_.pagingOn = false;
        DoorWriteLn("(*** Inactivity timeout ***)");
        DoorWriteLn("");
        End(DoorEndReason::kInactivity, 0);
      }
      // A minute's warning, where the limit leaves room for one.
      if (!warned && inactivity > kMinuteMs && now - idle_since >= inactivity - kMinuteMs) {
        WarnInactivity();
        warned = true;
      }
      due(idle_since + (warned || inactivity <= kMinuteMs ? inactivity : inactivity - kMinuteMs));
    }
    if (impl_->keys.WantsWindow()) due(impl_->lastFed + kEscapeWindowMs);
    if (config_.statusOn) {
      const TimeOfDay tod = clock_.Now();
      int64_t into_minute =
          (ElapsedSeconds(console_.startTime, tod) * 1000LL + tod.hundredths * 10) % kMinuteMs;
      if (into_minute < 0) into_minute += kMinuteMs;
      due(now + kMinuteMs - into_minute);
    }
    WaitOnce(deadline, WaitFor::kAnyKey);
  }
}

uint8_t Door::DoorReadKey() {
  console_.lineCount = 1;
  for (;;) {
    const CallerKey key = DoorWaitKey();
    // The door kit never handed Ctrl-A or Ctrl-N to a game.
    if (key.kind == CallerKey::Kind::kKey && (key.code == 14 || key.code == 1)) continue;
    return key.code;
  }
}

std::string Door::DoorReadLine() {
  console_.lineCount = 1;
  std::string result;
  bool from_stack = false;
  if (!console_.stackBuffer.empty()) {
    std::size_t semi = console_.stackBuffer.find(';');
    result = console_.stackBuffer.substr(0, semi);
    console_.stackBuffer = semi == std::string::npos ? "" : console_.stackBuffer.substr(semi + 1);
    if (!result.empty()) {
      DoorWrite(result);
      from_stack = true;
    }
  }
  if (!from_stack) {
    result.clear();
    for (;;) {
      uint8_t k = DoorReadKey();
      if (k == 13) break;
      // Today's telnet and SSH clients (xterm and most Linux terminals) send
      // DEL for the backspace key, SyncTERM and DOS terminals BS: both erase.
      if (k == 127) k = 8;
      if (ReplacedInLine(k, caller_.utf8Caller)) k = '.';
      if (k == 8) {
        if (!result.empty()) {
          result.pop_back();
          DoorWrite("\b \b");
        }
        continue;
      }
      if (result.size() < 255) result += static_cast<char>(k);
      char echo = static_cast<char>(k);
      DoorWrite(std::string_view(&echo, 1));
    }
    std::size_t semi = result.find(';');
    if (semi != std::string::npos) {
      console_.stackBuffer = result.substr(semi + 1);
      result.resize(semi);
    }
  }
  DoorWriteLn("");
  return result;
}

int16_t Door::DoorReadInt() {
  return static_cast<int16_t>(static_cast<uint16_t>(ParseDoorNumber(DoorReadLine())));
}

void Door::DoorShowFile(const std::string& fileName) {
  const bool saved_paging = console_.pagingOn;
  const bool saved_ansi = console_.localAnsi;
  console_.pagingOn = false;
  console_.localAnsi = true;
  auto restore = [&] {
    console_.pagingOn = saved_paging;
    console_.localAnsi = saved_ansi;
  };
  bool non_stop = false;
  bool stop = false;
  int lines = 1;
  uint8_t last_key = ' ';

  std::optional<std::filesystem::path> found;
  if (std::filesystem::path(fileName).filename().string().find('.') != std::string::npos) {
    found = FindDosFile(fileName);
  } else {
    static const char* const kExtensions[] = {"", "", ".ASC", ".ANS", ".MUS"};
    for (int k = std::min<int>(caller_.graphicsLevel, 4); k >= 0 && !found; --k) {
      found = FindDosFile(fileName + kExtensions[k]);
      if (found && (k == 2 || k == 3)) non_stop = true;
    }
  }
  std::string content;
  bool readable = false;
  if (found) {
    std::ifstream in(*found, std::ios::binary);
    if (in) {
      content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      readable = true;
    }
  }
  if (!readable) {
    DoorWriteLn("File " + fileName + " missing - please inform sysop");
    restore();
    return;
  }

  // Keys are looked for before the first byte and again after every flush
  // of output: only a flush lets new keys in (DoorKeyAvailable), so the
  // bytes in between go out whole, a line at a time.
  const std::string_view text(content);
  uint64_t looked_at = impl_->flushes - 1;
  for (std::size_t pos = 0; pos < text.size() && !stop;) {
    if (pos > 0 && text[pos - 1] == '\n' && ++lines == 24 && !non_stop) {
      lines = 1;
      DoorWrite("Continue,Stop,Non-stop ? ");
      uint8_t answer = DoorReadKey();
      DoorWrite(std::string(26, '\b'));
      local_.ClearToEndOfLine();
      if (answer == 'S' || answer == 's') stop = true;
      if (answer == 'N' || answer == 'n') non_stop = true;
    }
    if (looked_at != impl_->flushes) {
      looked_at = impl_->flushes;
      if (DoorKeyAvailable()) {
        last_key = DoorReadKey();
        if (last_key == 19) last_key = DoorReadKey();
      }
      if (last_key == 11 || last_key == 3) {
        impl_->pending.clear();
        if (link_ && !caller_.localMode) link_->Discard();
        DoorWriteLn("");
        restore();
        return;
      }
    }
    if (stop) break;
    std::size_t end = text.find('\n', pos);
    end = end == std::string_view::npos ? text.size() : end + 1;
    DoorWrite(text.substr(pos, end - pos));
    pos = end;
  }
  restore();
  DoorSetColor(kDefaultFore);
}

// The sysop's screens wait for the sysop alone, but a caller who hangs up
// meanwhile still ends the run.
LocalKey Door::WaitLocalKey() {
  for (;;) {
    LocalKey key = local_.ReadKey();
    if (key.kind != LocalKey::Kind::kNone) return key;
    CheckCaller(false);
    WaitOnce(-1, WaitFor::kLocalKey);
  }
}

std::string Door::LocalReadLine() {
  Flush();
  std::string line;
  for (;;) {
    LocalKey key = WaitLocalKey();
    if (key.kind == LocalKey::Kind::kEof) LocalKeyboardGone();
    if (key.kind != LocalKey::Kind::kChar) continue;
    if (key.code == 13) break;
    if (key.code == 8) {
      if (!line.empty()) {
        line.pop_back();
        local_.Write("\b \b", false);
      }
    } else if (key.code >= 32 && line.size() < 255) {
      line += static_cast<char>(key.code);
      local_.Write(line.substr(line.size() - 1), false);
    }
    local_.Flush();
  }
  LocalWriteLn();
  return line;
}

void Door::ShowHotKeyHelp() {
  DoorWriteLn("");
  DoorWriteLn("Sysop using system, please stand-by....");
  Flush();
  const int fore = impl_->localFore;
  const int back = impl_->localBack;
  local_.SaveScreen();
  local_.ClearWindow();
  SetLocalColor(14, 0);
  local_.Write(LocalBox(" Door Layer Hot-Key Help Info  "), false);
  auto label = [&](std::string_view key, std::string_view name) {
    SetLocalColor(11, 0);
    local_.Write(key, false);
    SetLocalColor(7, 0);
    LocalWriteLn(name);
  };
  label("UP-ARR: ", "Time limit + 2");
  label("DN-ARR: ", "Time limit - 2");
  label("ALT-C:  ", "Forced Chat");
  label("ALT-D:  ", "Drop To Dos");
  label("ALT-H:  ", "Help");
  label("ALT-I:  ", "System Info");
  local_.GotoXY(1, 20);
  SetLocalColor(10, 0);
  local_.Write("- Any key to continue -", false);
  WaitLocalKey();
  SetLocalColor(fore, back);
  local_.RestoreScreen();
  local_.Flush();
}

void Door::ShowSystemInfo() {
  const DoorConfig& c = config_;
  const DoorCaller& u = caller_;
  BbsTypeInfo info = BbsTypeTable(c.bbsType);
  std::string drop_file = info.dropFile;
  if (std::size_t x = drop_file.find('x'); x != std::string::npos) {
    drop_file.replace(x, 1, std::to_string(c.nodeNumber));
  }
  LocalWriteLn();
  local_.Write(LocalBox("  Current System Information   "), false);
  LocalWriteLn();
  LocalWriteLn("   Baud rate: " + std::to_string(u.baudRate));
  LocalWriteLn(std::string("       Local: ") + (u.localMode ? "TRUE" : "FALSE"));
  LocalWriteLn("    Graphics: " + std::to_string(u.graphicsLevel));
  LocalWriteLn("   Time left: " + std::to_string(u.timeLimit));
  LocalWriteLn("    Com Port: " + std::to_string(c.comPort));
  LocalWriteLn("        User: " + u.userFirstName + " " + u.userLastName);
  LocalWriteLn("Access level: " + std::to_string(u.securityLevel));
  LocalWriteLn(" Node number: " + std::to_string(c.nodeNumber));
  LocalWriteLn(" Locked Baud: " +
               (c.lockedBaud != 0 ? std::to_string(c.lockedBaud) : std::string("Not Locked")));
  LocalWriteLn();
  LocalWriteLn(std::string("Software....: ") + info.displayName);
  LocalWriteLn("Drop file...: " + drop_file);
  LocalWriteLn("Drop Path...: " + c.dropPath);
  LocalWriteLn();
  Pause(250);
}

}  // namespace pewq
