/*
 * Carries text and keys between the door, the remote caller and the sysop's local screen. Text,
 * colours and cursor moves are queued in one pending buffer for the caller while the local screen
 * gets them directly; the queue leaves when DoorWrite fills it to kSendChunk or when Flush runs,
 * as it does on entry to a key wait. Input climbs from DoorWaitKey (hot keys, carrier, timeouts)
 * through DoorReadKey (escape sequences) to DoorReadLine (editing, stacked answers). Timeouts, a
 * lost caller, fatal errors and a normal close meet in End, which shuts the line once and throws
 * DoorEnded.
 */
#include "doorlayer/door.h"

#include <algorithm>
#include <fstream>
#include <streambuf>

#include "doorlayer/local_screen.h"
#include "doorlayer/links.h"
#include "doorlayer/sysop_session.h"

namespace pewq {

namespace {

constexpr char kEsc = 27;
// Output waits in the buffer until the door waits, pauses, clears or ends;
// a long run of text leaves in pieces of this size.
constexpr std::size_t kSendChunk = 4096;
// One pass of the key wait sleeps at most this long on the line or keyboard.
constexpr int kPollMs = 20;

// Colour table: below 100 "ESC[0;<v>m", above 100 "ESC[1;<v-100>m".
constexpr int kColorTable[16] = {30,  34,  32,  36,  31,  35,  33,  37,
                                 130, 134, 132, 136, 131, 135, 133, 137};

int SecondsOfDay(const TimeOfDay& t) { return t.hour * 3600 + t.minute * 60 + t.second; }

// Seconds from start to now, both times of day; a current hour below the
// start hour means midnight has passed (once).
int ElapsedSeconds(const TimeOfDay& start, const TimeOfDay& now) {
  // From 23:50:00 to 00:10:00 this gives 600 + 86400 - 85800 = 1200 seconds.
  int seconds = SecondsOfDay(now);
  if (now.hour < start.hour) seconds += 24 * 3600;
  return seconds - SecondsOfDay(start);
}

// Control bytes (NUL and TAB too: they would reach the bulletin and other
// callers' screens raw) and, from a code page 437 terminal, the upper half.
// A UTF-8 caller's characters arrive already decoded into code page 437, so
// theirs are kept.
bool ReplacedInLine(uint8_t c, bool utf8Caller) {
  // 8 and 13 are left out of the ranges because DoorReadLine acts on them as backspace and Enter.
  // ESC (27) falls inside them, so it is stored as a dot.
  return c <= 7 || (c >= 9 && c <= 12) || (c >= 14 && c <= 31) || c == 127 || (c > 127 && !utf8Caller);
}

}  // namespace

// A code page 437 single-line box around one line of 31 columns.
std::string LocalBox(std::string_view inner) {
  // The bar is fixed at 31 and inner is neither padded nor cut, so a title of another length would
  // put the right-hand edge out of line.
  const std::string bar(31, '\xC4');
  return "\xDA" + bar + "\xBF\r\n\xB3" + std::string(inner) + "\xB3\r\n\xC0" + bar + "\xD9\r\n";
}

// The text channel: characters go to DoorWrite, '\n' as CR LF.
class DoorStreamBuf : public std::streambuf {
 public:
  // No put area is set, so nothing waits in this buffer: single characters arrive through overflow
  // and strings through xsputn. sync is not overridden either, so std::flush on the stream leaves
  // the bytes in pending until Door::Flush sends them.
  explicit DoorStreamBuf(Door& door) : door_(door) {}

 protected:
  int_type overflow(int_type ch) override {
    // An end-of-file value carries no character; returning not_eof reports success without
    // writing.
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
    char c = traits_type::to_char_type(ch);
    if (c == '\n') {
      door_.DoorWrite("\r\n");
    } else {
      door_.DoorWrite(std::string_view(&c, 1));
    }
    return ch;
  }
  // Splits at each line feed: "ab\n\ncd" becomes "ab", CR LF, CR LF, "cd". It calls DoorWrite and
  // not DoorWriteLn, so these line ends leave lineCount alone.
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
  // Declared before out because members are built in this order and out is given its address.
  DoorStreamBuf streambuf;
  std::ostream out;
  std::string pending;  // bytes for the caller not yet sent
  bool closing = false;
  // The second in which DoorWaitKey last ran its status and inactivity checks; -1 matches no
  // second of the day, so it forces them in the same or the next pass.
  int lastStatusSecond = -1;
  int localFore = 7;
  int localBack = 0;
  bool blinking = false;  // the caller's terminal was last set to blink
};

// Impl receives this Door while it is still being built; that is fine only as long as the stream
// buffer just keeps the reference and calls nothing on it.
Door::Door(Clock& clock, LocalScreen& local, std::unique_ptr<CallerLink> link)
    : clock_(clock), local_(local), link_(std::move(link)), impl_(std::make_unique<Impl>(*this)) {}

// Defined here, where Impl is a complete type, because the unique_ptr has to be able to delete it.
Door::~Door() = default;

std::ostream& Door::DoorOutput() { return impl_->out; }

// utf8Caller must be settled before this call, since the wrapping is decided once, here. Pass the
// bare line: one that is already a converting CharsetLink would have its text converted twice.
void Door::SetLink(std::unique_ptr<CallerLink> link) {
  if (link && state_.utf8Caller) link = std::make_unique<CharsetLink>(std::move(link), true);
  link_ = std::move(link);
}

void Door::Flush() {
  if (!impl_->pending.empty()) {
    if (link_ && !state_.localMode) link_->Send(impl_->pending);
    // Cleared even when nothing was sent, so bytes queued for a line that has since gone do not
    // turn up on the next one.
    impl_->pending.clear();
  }
  local_.Flush();
}

// For bytes the local screen must not see. They join the same queue as DoorWrite's text, which
// keeps the two in order, but this call never sends by itself.
void Door::SendToCaller(std::string_view bytes) {
  if (!state_.localMode && link_) impl_->pending.append(bytes);
}

void Door::DoorWrite(std::string_view text) {
  if (!state_.localMode && link_) {
    impl_->pending.append(text);
    // The size is tested after the append and the whole queue goes out, so one send can be larger
    // than kSendChunk.
    if (impl_->pending.size() >= kSendChunk) {
      link_->Send(impl_->pending);
      impl_->pending.clear();
    }
  }
  // Quiet mode silences the local speaker only; the caller's copy was queued above with its bells.
  if (state_.quietMode && text.find('\a') != std::string_view::npos) {
    std::string quiet(text);
    std::erase(quiet, '\a');
    local_.Write(quiet, state_.localAnsi);
  } else {
    local_.Write(text, state_.localAnsi);
  }
}

void Door::DoorWriteLn(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  DoorWrite(line);
  // Counting starts at 1, so the 23rd line since the last reset brings it to 24. The count also
  // wraps with paging off, and DoorReadKey resets it, since a caller who has pressed a key has
  // seen the screen.
  if (++state_.lineCount >= 24) {
    state_.lineCount = 1;
    if (state_.pagingOn) {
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

// Flushes at once so the caller's screen does not lag behind the local one, and restarts the line
// count because the window is now empty.
void Door::DoorClearScreen() {
  if (!state_.localMode && link_) {
    impl_->pending += '\f';
    // PuTTY, xterm and every terminal of a UTF-8 BBS ignore the form feed.
    if (state_.ansiColor && state_.clearScreen == ClearScreenMode::kAnsi) impl_->pending += "\x1b[2J\x1b[H";
  }
  local_.ClearWindow();
  state_.lineCount = 1;
  Flush();
}

void Door::DoorSetColor(int n) {
  if (!state_.ansiColor) return;
  n &= 0xFF;
  // The local screen gets the full number, blink included, and keeps its current background.
  if (state_.localColor) SetLocalColor(n, impl_->localBack);
  if (state_.localMode || !link_) return;
  // 16 and above: blinking, with the colour of the low four bits. A normal
  // colour resets the attributes as the table's do, so blink follows the 0.
  int value = kColorTable[n & 15];
  // Colour 12 takes 131 from the table and goes out as ESC[1;31m, or as ESC[0;1;31m right after a
  // blinking colour. Colour 140 has the same low four bits and goes out as ESC[5;1;31m.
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
  if (state_.localMode || !link_) return;
  // The sequence wants the row first: DoorGotoXY(5, 10) sends ESC[10;5f. It is queued, not sent,
  // so it keeps its place among the text around it.
  impl_->pending += std::string(1, kEsc) + "[" + std::to_string(row) + ";" +
                    std::to_string(column) + "f";
}

bool Door::DoorKeyAvailable() {
  if (!state_.localMode && link_ && link_->ByteAvailable()) return true;
  return local_.KeyPending();
}

int16_t Door::DoorMinutesLeft() {
  const int elapsed = ElapsedSeconds(state_.startTime, clock_.Now());
  // 3725 elapsed seconds give 60 + 2 = 62 minutes; with a limit of 60 and an adjustment of 4, 2
  // minutes are left.
  const int minutes = (elapsed / 3600) * 60 + (elapsed % 3600) / 60;
  return static_cast<int16_t>(state_.timeLimit + state_.timeAdjust - minutes);
}

void Door::Pause(int milliseconds) {
  // Without this the caller would sit through the delay before seeing the text that was meant to
  // precede it.
  Flush();
  clock_.Pause(milliseconds);
}

// Shown on the local screen only; the caller gets nothing but the two-second delay.
void Door::DoorError(std::string_view text) {
  std::string line = "\a\aERROR: ";
  line += text;
  line += "\r\n\a\a";
  if (state_.quietMode) std::erase(line, '\a');
  local_.Write(line, false);
  Pause(2000);
}

// Does not return, as End throws. Without a detail the message itself becomes the detail in
// DoorEnded.
void Door::DoorFatal(std::string_view text, int exitCode, std::string_view detail) {
  DoorError(text);
  End(DoorEndReason::kFatal, exitCode, detail.empty() ? text : detail);
}

void Door::DoorClose() { End(DoorEndReason::kClosed, 0); }

void Door::End(DoorEndReason reason, int exitCode, std::string_view detail) {
  // Set before any of the closing work, so a second call, even one made while the first is still
  // closing, skips straight to the throw.
  if (!impl_->closing) {
    impl_->closing = true;
    Flush();
    if (link_ && !state_.localMode) {
      // Order matters: Flush has handed over the last text, Drain comes next, and Close only after
      // both, or the farewell could be cut off.
      link_->Drain();
      LocalWriteLn("De-initializing fossil.");
      link_->Close();
    }
    local_.SetColor(7, 0);
    local_.Flush();
  }
  // Thrown on each call, so code after End is not reached. The detail is copied into a string of
  // its own because the view may point at something the unwinding destroys.
  throw DoorEnded{reason, exitCode, std::string(detail)};
}


// Local colours set by Door itself should come through here: the remembered pair is what
// DoorSetColor takes the background from and what ShowHotKeyHelp puts back.
void Door::SetLocalColor(int fore, int back) {
  impl_->localFore = fore;
  impl_->localBack = back;
  local_.SetColor(fore, back);
}

// Returns true when the key was used up here; false lets DoorWaitKey pass the scan code on to the
// door.
bool Door::HandleHotKey(uint8_t scan) {
  switch (scan) {
    case kScanUp:
      state_.timeAdjust = static_cast<int16_t>(state_.timeAdjust + 2);
      break;
    case kScanDown:
      state_.timeAdjust = static_cast<int16_t>(state_.timeAdjust - 2);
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
  impl_->lastStatusSecond = -1;  // show the change at once
  return true;
}

void Door::DoorStatusLine() {
  const int fore = state_.statusFore;
  const int back = state_.statusBack;
  // The names are drawn only when something has marked the line dirty, while the time below is
  // redrawn on each call.
  if (state_.statusDirty) {
    local_.StatusClear(fore, back);
    local_.StatusText(1, state_.userFirstName + " " + state_.userLastName, fore, back);
    std::string name = "Your Door Name - Node " + std::to_string(state_.nodeNumber);
    // Centred on column 40: for node 1 the text has 23 characters, so it starts at 40 - 11 = 29.
    local_.StatusText(40 - static_cast<int>(name.size()) / 2, name, fore, back);
    state_.statusDirty = false;
  }
  const int elapsed = ElapsedSeconds(state_.startTime, clock_.Now());
  // Counts down from the limit: with 30 minutes and 90 seconds gone it shows 30 - 1 - 1 = 28 and
  // 60 - 30 = 30, so 28:30. The trailing blanks cover what a longer text left behind.
  std::string left = std::to_string(state_.timeLimit - 1 + state_.timeAdjust - elapsed / 60) + ":" +
                     std::to_string(60 - elapsed % 60) + "   ";
  local_.StatusText(70, left, fore, back);
  local_.Flush();
  if (DoorMinutesLeft() < 1 && state_.timeCheckOn) {
    state_.pagingOn = false;  // no "<More>" wait inside the way out
    DoorWriteLn("(*** Time limit exceeded ***)");
    DoorWriteLn("");
    End(DoorEndReason::kTimeLimit, 0);
  }
}

// Returns one raw key from either side, or leaves by End. Each pass checks the carrier, then the
// local keyboard, then the caller's line, then at most once a second the status line and the
// inactivity limit.
uint8_t Door::DoorWaitKey() {
  Flush();
  const int wait_start = SecondsOfDay(clock_.Now());
  bool first_pass = true;
  for (;;) {
    const bool remote = !state_.localMode;
    if (remote && (!link_ || !link_->Carrier())) {
      LocalWriteLn();
      LocalWriteLn("Carrier Dropped, returning to BBS.");
      End(DoorEndReason::kCarrierLost, 0);
    }
    std::optional<uint8_t> key;
    // The sysop's key first, and the caller's byte only in a pass without
    // one. Taking the caller's byte first and then letting a local key
    // replace it would throw the caller's keystroke away; left on the line,
    // it is read in the next pass.
    bool local_pressed = false;
    LocalKey local = local_.ReadKey();
    if (local.kind == LocalKey::Kind::kChar) {
      key = local.code;
    } else if (local.kind == LocalKey::Kind::kExtended) {
      // Set even when the hot key was handled and gives no key, so that the caller's byte waits
      // for the next pass in that case too.
      local_pressed = true;
      if (!HandleHotKey(local.code)) key = local.code;
    } else if (local.kind == LocalKey::Kind::kEof && !remote) {
      // Nobody is left to type: end as a lost caller does.
      LocalWriteLn();
      LocalWriteLn("Local keyboard closed, returning to BBS.");
      End(DoorEndReason::kCarrierLost, 0);
    }
    if (!key && !local_pressed && remote && link_->ByteAvailable()) key = link_->Receive();

    TimeOfDay now_tod = clock_.Now();
    int now = SecondsOfDay(now_tod);
    // The first pass always gets through, so the status line is fresh as soon as a wait begins.
    // DoorStatusLine also holds the time-limit check, which this wait therefore makes only while
    // statusOn is set.
    if (first_pass || now != impl_->lastStatusSecond) {
      impl_->lastStatusSecond = now;
      if (state_.statusOn) DoorStatusLine();
      if (!key && state_.inactivityMinutes > 0) {
        int idle = now - wait_start;
        // Past midnight the difference turns negative: from 23:59:00 (86340) to 00:04:00 (240) it
        // is -86100, and adding 86400 gives 300 seconds, 5 minutes.
        if (idle < 0) idle += 24 * 3600;
        // In whole minutes, so a limit of any size cannot overflow.
        if (idle / 60 >= state_.inactivityMinutes) {
          // With paging on, the lines below could stop at "<More>" and start another key wait from
          // inside this timeout.
          state_.pagingOn = false;
          DoorWriteLn("(*** Inactivity timeout ***)");
          DoorWriteLn("");
          End(DoorEndReason::kInactivity, 0);
        }
      }
    }
    first_pass = false;
    if (key) {
      Flush();  // hot keys may have written
      return *key;
    }
    // The sleep is kept short so the loop soon returns to the sources it is not sleeping on: the
    // carrier, the clock and, with a remote caller, the local keyboard.
    if (remote) {
      link_->WaitReadable(kPollMs);
    } else {
      local_.WaitKey(kPollMs);
    }
  }
}

uint8_t Door::DoorReadKey() {
  state_.lineCount = 1;
  for (;;) {
    // The byte that followed an ESC last time comes first; 0 means that none is held.
    if (state_.pendingKey != 0) return std::exchange(state_.pendingKey, uint8_t{0});
    uint8_t k = DoorWaitKey();
    // Gives the rest of an escape sequence time to arrive before DoorKeyAvailable is asked. An ESC
    // with nothing behind it is returned as the key itself.
    clock_.Sleep(20);
    if (k == 27 && DoorKeyAvailable()) {
      uint8_t k2 = DoorWaitKey();
      if (k2 != '[') {
        // ESC and another key: hand back the ESC now and keep the second byte for the next call,
        // so neither is lost.
        state_.pendingKey = k2;
        return 27;
      }
      uint8_t k3 = DoorWaitKey();
      // Steps over one digit, so ESC[1A still counts as the up arrow, while ESC[5~ arrives at the
      // ~ and is dropped by the default case.
      if (k3 >= '1' && k3 <= '9' && DoorKeyAvailable()) k3 = DoorWaitKey();
      // Up, down, right and left come back as the control codes Ctrl-E, Ctrl-X, Ctrl-D and Ctrl-S.
      switch (k3) {
        case 'A':
          return 5;
        case 'B':
          return 24;
        case 'C':
          return 4;
        case 'D':
          return 19;
        default:
          continue;
      }
    }
    if (k == 14 || k == 1) continue;
    return k;
  }
}

// Answers can be stacked with semicolons: typing "a;b;c" returns "a" and keeps "b;c", the next
// call returns "b" without waiting, and the one after that "c". An empty piece falls through to
// the keyboard.
std::string Door::DoorReadLine() {
  state_.lineCount = 1;
  std::string result;
  bool from_stack = false;
  if (!state_.stackBuffer.empty()) {
    std::size_t semi = state_.stackBuffer.find(';');
    result = state_.stackBuffer.substr(0, semi);
    state_.stackBuffer = semi == std::string::npos ? "" : state_.stackBuffer.substr(semi + 1);
    if (!result.empty()) {
      // Echoed so that the screen looks as if the answer had been typed at this prompt.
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
      // Must come after the DEL conversion above, because 127 is in the replaced range and would
      // turn into a dot instead of erasing.
      if (ReplacedInLine(k, state_.utf8Caller)) k = '.';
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
      state_.stackBuffer = result.substr(semi + 1);
      result.resize(semi);
    }
  }
  DoorWriteLn("");
  return result;
}

int16_t Door::DoorReadInt() {
  // Keeps the low 16 bits, so 65535 becomes -1 and 70000 becomes 4464.
  return static_cast<int16_t>(static_cast<uint16_t>(ParseDoorNumber(DoorReadLine())));
}

// Accepts leading blanks, one sign and then decimal digits, or hex digits after a $. Anything
// else, a trailing blank included, makes the whole result 0, which callers cannot tell from a
// typed 0.
int32_t ParseDoorNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  bool hex = i < text.size() && text[i] == '$';
  if (hex) ++i;
  // Covers an empty text as well as a sign or a $ with nothing behind it.
  if (i == text.size()) return 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (hex && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (hex && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return 0;
    }
    // The range check after each digit keeps value small enough that this step cannot overflow 64
    // bits, however long the text is.
    value = value * (hex ? 16 : 10) + digit;
    // Hex digits give a bit pattern (up to $FFFFFFFF); decimals a signed
    // value (down to -2147483648).
    if (value > (hex ? 0xFFFFFFFFLL : 2147483648LL)) return 0;
  }
  // Reads the bit pattern as signed: $FFFFFFFF becomes -1, $7FFFFFFF stays 2147483647.
  if (hex) value = static_cast<int32_t>(static_cast<uint32_t>(value));
  if (negative) value = -value;
  // The digit loop lets 2147483648 through for the sake of -2147483648; without a minus sign it is
  // rejected here.
  if (value > 2147483647LL || value < -2147483648LL) return 0;
  return static_cast<int32_t>(value);
}

// Tries the name as given, then compares names in its folder without regard to case, so
// "welcome.ans" finds "WELCOME.ANS". Several matches are settled by directory order; a folder that
// cannot be read gives nothing.
std::optional<std::filesystem::path> FindDosFile(const std::filesystem::path& name) {
  std::error_code ec;
  if (std::filesystem::is_regular_file(name, ec)) return name;
  std::filesystem::path folder = name.parent_path();
  if (folder.empty()) folder = ".";
  std::string wanted = UpperAscii(name.filename().string());
  for (auto it = std::filesystem::directory_iterator(folder, ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (UpperAscii(it->path().filename().string()) == wanted && it->is_regular_file(ec)) {
      // Built from the original parent path and not from folder, so a bare name comes back bare,
      // without a "./" in front.
      return name.parent_path() / it->path().filename();
    }
  }
  return std::nullopt;
}

void Door::DoorShowFile(const std::string& fileName) {
  const bool saved_paging = state_.pagingOn;
  const bool saved_ansi = state_.localAnsi;
  // Paging is off because the loop below has its own prompt, and localAnsi is on so that the local
  // screen acts on the file's sequences. The returns below call restore to put both back.
  state_.pagingOn = false;
  state_.localAnsi = true;
  auto restore = [&] {
    state_.pagingOn = saved_paging;
    state_.localAnsi = saved_ansi;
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
    // Starts at the caller's graphics level and works down: level 3 tries .ANS, then .ASC, then
    // the bare name. The .ASC and .ANS files found this way run without the page prompt.
    for (int k = std::min<int>(state_.graphicsLevel, 4); k >= 0 && !found; --k) {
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

  char previous = 0;
  for (std::size_t pos = 0; pos < content.size() && !stop; ++pos) {
    // Looks at the byte before this one, so the prompt comes only when more text follows the 23rd
    // line end and not at the very end of a file.
    if (previous == '\n' && ++lines == 24 && !non_stop) {
      lines = 1;
      DoorWrite("Continue,Stop,Non-stop ? ");
      uint8_t answer = DoorReadKey();
      DoorWrite(std::string(26, '\b'));
      local_.ClearToEndOfLine();
      if (answer == 'S' || answer == 's') stop = true;
      if (answer == 'N' || answer == 'n') non_stop = true;
    }
    char c = content[pos];
    previous = c;
    if (DoorKeyAvailable()) {
      last_key = DoorReadKey();
      // 19 (Ctrl-S, also the left arrow) holds the output until another key comes, and that key is
      // then tested for the abort below.
      if (last_key == 19) last_key = DoorReadKey();
    }
    if (last_key == 11 || last_key == 3) {
      // Drops the text still queued here and asks the link to discard too, so that an abort is not
      // followed by a stretch of old output.
      impl_->pending.clear();
      if (link_ && !state_.localMode) link_->Discard();
      DoorWriteLn("");
      restore();
      return;
    }
    if (!stop) DoorWrite(std::string_view(&c, 1));
  }
  restore();
  // The file may have left any colour behind, so the default one is set again.
  DoorSetColor(state_.defaultFore);
}

// Listens to the local keyboard alone: no carrier, time or inactivity check runs meanwhile. kEof
// is returned like a key, so the caller must handle it or call again in vain.
LocalKey Door::WaitLocalKey() {
  Flush();
  for (;;) {
    LocalKey key = local_.ReadKey();
    if (key.kind != LocalKey::Kind::kNone) return key;
    local_.WaitKey(100);
  }
}

// The sysop's counterpart of DoorReadLine, echoed on the local screen only. Scan codes and control
// codes other than Enter and backspace are ignored, and the line stops growing at 255 characters.
std::string Door::LocalReadLine() {
  Flush();
  std::string line;
  for (;;) {
    LocalKey key = WaitLocalKey();
    if (key.kind == LocalKey::Kind::kEof) {
      LocalWriteLn();
      LocalWriteLn("Local keyboard closed, returning to BBS.");
      End(DoorEndReason::kCarrierLost, 0);
    }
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
  // Read before the first SetLocalColor below, which would overwrite them. The stand-by notice was
  // written before SaveScreen, so it is still there after the restore.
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
  // The result is not looked at, so a closed keyboard leaves the help just as a key does.
  WaitLocalKey();
  SetLocalColor(fore, back);
  local_.RestoreScreen();
  local_.Flush();
}

// Writes into the running local window without saving it, so the report stays there; none of it
// goes to the caller.
void Door::ShowSystemInfo() {
  const DoorState& s = state_;
  BbsTypeInfo info = BbsTypeTable(s.bbsType);
  std::string drop_file = info.dropFile;
  // The first x in the name stands for the node number: on node 3 a name such as ABCx.DEF would be
  // shown as ABC3.DEF.
  if (std::size_t x = drop_file.find('x'); x != std::string::npos) {
    drop_file.replace(x, 1, std::to_string(s.nodeNumber));
  }
  LocalWriteLn();
  local_.Write(LocalBox("  Current System Information   "), false);
  LocalWriteLn();
  LocalWriteLn("   Baud rate: " + std::to_string(s.baudRate));
  LocalWriteLn(std::string("       Local: ") + (s.localMode ? "TRUE" : "FALSE"));
  LocalWriteLn("    Graphics: " + std::to_string(s.graphicsLevel));
  LocalWriteLn("   Time left: " + std::to_string(s.timeLimit));
  LocalWriteLn("    Com Port: " + std::to_string(s.comPort));
  LocalWriteLn("        User: " + s.userFirstName + " " + s.userLastName);
  LocalWriteLn("Access level: " + std::to_string(s.securityLevel));
  LocalWriteLn(" Node number: " + std::to_string(s.nodeNumber));
  LocalWriteLn(" Locked Baud: " +
               (s.lockedBaud != 0 ? std::to_string(s.lockedBaud) : std::string("Not Locked")));
  LocalWriteLn();
  LocalWriteLn(std::string("Software....: ") + info.displayName);
  LocalWriteLn("Drop file...: " + drop_file);
  LocalWriteLn("Drop Path...: " + s.dropPath);
  LocalWriteLn();
  Pause(250);
}

}  // namespace pewq
