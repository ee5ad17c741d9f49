/*
 * Draws the door's output on a real terminal and turns that terminal's bytes into keys. Text
 * passes through a filter that lets chosen sequences by and converts code page 437, then gathers
 * in out_ until a flush; input goes from a polled read into the decoder, which ReadKey empties.
 * The filter's window bottom and the terminal's scroll region must agree, since the row beneath
 * them holds the status line. The filter and the decoder both keep state between calls, so a
 * sequence may arrive in pieces.
 */
#include "door/terminal_screen.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/cp437.h"
#include "door/process_state.h"

namespace pewq {

namespace {

// PC scan codes of Alt+a .. Alt+z.
constexpr uint8_t kAltScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                  49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

// PC colour index to the ANSI colour digit.
constexpr int kAnsiColor[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

std::string LocalTextFilter::ClearWindowSequence() const {
  std::string out;
  // Cleared row by row, because clearing the whole screen would take the status line with it.
  for (int row = 1; row <= bottom_; ++row) out += "\x1b[" + std::to_string(row) + "H\x1b[2K";
  out += "\x1b[H";
  return out;
}

void LocalTextFilter::Csi(char final, std::string& out) {
  switch (final) {
    case 'M':
      // ESC [ M without parameters opens a music string; with them it would
      // be "delete line", which no screen of ours means either.
      if (params_.empty()) mode_ = Mode::kMusic;
      return;
    case 'J':
      if (params_ == "2") out += ClearWindowSequence();
      return;
    case 'H':
    case 'f': {
      // Keep the cursor inside the window: the last row is the status line.
      int row = std::atoi(params_.c_str());
      // Missing or zero values become 1: "5" means row 5, column 1, and ";7" row 1, column 7. With
      // a bottom of 24, "99;10" goes to row 24, column 10.
      std::size_t semi = params_.find(';');
      int col = semi == std::string::npos ? 1 : std::atoi(params_.c_str() + semi + 1);
      row = std::clamp(row, 1, bottom_);
      col = std::max(col, 1);
      out += "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
      return;
    }
    case 'm':
    case 'A':
    case 'B':
    case 'C':
    case 'D':
    case 'K':
    case 's':
    case 'u':
      // Rebuilt from the collected parameters and passed on. Finals not listed are dropped, so
      // text cannot, for one, move the scroll region with ESC [ r.
      out += "\x1b[" + params_ + final;
      return;
    default:
      return;
  }
}

void LocalTextFilter::Feed(std::string_view text, bool ansi, std::string& out) {
  // A screen file that ended inside a sequence does not swallow the text
  // that follows it.
  if (!ansi) mode_ = Mode::kText;
  for (char ch : text) {
    const auto c = static_cast<uint8_t>(ch);
    switch (mode_) {
      case Mode::kEscape:
        if (c == '[') {
          mode_ = Mode::kCsi;
          params_.clear();
        } else {
          // ESC and the byte after it are both dropped when no bracket follows.
          mode_ = Mode::kText;
        }
        continue;
      case Mode::kCsi:
        if ((c >= '0' && c <= '9') || c == ';' || c == '?' || c == '=') {
          // Parameters past 32 characters are dropped while the sequence is still read to its end,
          // so endless digits cannot grow the string.
          if (params_.size() < 32) params_ += ch;
        } else {
          mode_ = Mode::kText;
          // A byte outside this range breaks the sequence off and is itself swallowed.
          if (c >= 0x40 && c <= 0x7E) Csi(ch, out);
        }
        continue;
      case Mode::kMusic:
        if (c == 14) mode_ = Mode::kText;
        continue;
      case Mode::kText:
        break;
    }
    // Bell, backspace, line feed and carriage return act in both modes. ESC, form feed and tab act
    // only with ansi on; otherwise they are drawn as their code page 437 characters.
    switch (c) {
      case 7:
        out += '\a';
        break;
      case 8:
        out += '\b';
        break;
      case 10:
        out += '\n';
        break;
      case 13:
        out += '\r';
        break;
      case 27:
        if (ansi) {
          mode_ = Mode::kEscape;
        } else {
          AppendCp437(out, c);
        }
        break;
      case 12:
        if (ansi) {
          out += ClearWindowSequence();
        } else {
          AppendCp437(out, c);
        }
        break;
      case 9:
        if (ansi) {
          out += '\t';
        } else {
          AppendCp437(out, c);
        }
        break;
      default:
        AppendCp437(out, c);
    }
  }
}

// An empty result means no bytes or an unfinished sequence. The caller tells them apart with Empty
// and, after waiting, passes timedOut so that what is there gets settled as it stands.
std::optional<LocalKey> LocalKeyDecoder::Next(bool timedOut) {
  while (!bytes_.empty()) {
    const auto b = static_cast<uint8_t>(bytes_[0]);
    if (b == 27) {
      if (bytes_.size() == 1) {
        // A lone ESC may be the key itself or the start of a sequence whose rest is still on its
        // way.
        if (!timedOut) return std::nullopt;
        bytes_.pop_front();
        return LocalKey::Char(27);
      }
      const char b1 = bytes_[1];
      if (b1 == '[' || b1 == 'O') {
        std::size_t end = 2;
        while (end < bytes_.size() && !(bytes_[end] >= 0x40 && bytes_[end] <= 0x7E)) ++end;
        if (end == bytes_.size()) {
          if (!timedOut) return std::nullopt;
          // Only the ESC is taken. The rest stays and is read as plain characters: an unfinished
          // ESC [ 1 gives ESC, then [, then 1.
          bytes_.pop_front();
          return LocalKey::Char(27);
        }
        std::string params(bytes_.begin() + 2, bytes_.begin() + static_cast<long>(end));
        const char final = bytes_[end];
        // Removed before the final is looked at, so the branches that ignore a sequence can go on
        // to the next key.
        bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<long>(end) + 1);
        switch (final) {
          case 'A':
            return LocalKey::Extended(kScanUp);
          case 'B':
            return LocalKey::Extended(kScanDown);
          case 'C':
            return LocalKey::Extended(kScanRight);
          case 'D':
            return LocalKey::Extended(kScanLeft);
          case 'H':
            return LocalKey::Extended(71);  // Home
          case 'F':
            return LocalKey::Extended(79);  // End
          case '~': {
            static const uint8_t kTilde[9] = {0, 71, 82, 83, 79, 73, 81, 71, 79};
            // ESC [ 3 ~ gives n = 3 and so scan code 83. Parsing stops at a semicolon, so in "5;2"
            // the modifier is ignored.
            int n = std::atoi(params.c_str());
            if (n >= 1 && n <= 8) return LocalKey::Extended(kTilde[n]);
            continue;
          }
          default:
            continue;  // function keys and the like: not ours
        }
      }
      // ESC with a letter right behind it is how a terminal sends Alt: ESC c gives kAltScan[2],
      // 46, and a capital gives the same. Before anything else the ESC stands alone and the next
      // byte is left for the next call.
      bytes_.pop_front();
      if (b1 >= 'a' && b1 <= 'z') {
        bytes_.pop_front();
        return LocalKey::Extended(kAltScan[b1 - 'a']);
      }
      if (b1 >= 'A' && b1 <= 'Z') {
        bytes_.pop_front();
        return LocalKey::Extended(kAltScan[b1 - 'A']);
      }
      return LocalKey::Char(27);
    }
    if (b == 127) {
      // Terminals commonly send 127 for the backspace key, while the door's code expects 8.
      bytes_.pop_front();
      return LocalKey::Char(8);
    }
    if (b < 0x80) {
      bytes_.pop_front();
      return LocalKey::Char(b);
    }
    // UTF-8: back to code page 437 where it has the character.
    std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    if (bytes_.size() < length) {
      if (!timedOut) return std::nullopt;
      length = bytes_.size();
    }
    // The mask keeps the lead byte's payload bits. For C3 A9 it is 0x1F, leaving 3, and (3 << 6) |
    // 0x29 is 0xE9. A stray byte of length 1 is used as it is.
    char32_t cp = length == 1 ? b : (b & (0x7F >> length));
    for (std::size_t i = 1; i < length; ++i)
      cp = (cp << 6) | (static_cast<uint8_t>(bytes_[i]) & 0x3F);
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<long>(length));
    // A character the code page lacks is skipped and the loop goes on to the next byte.
    if (std::optional<uint8_t> code = Cp437::Get().FromUnicode(cp)) return LocalKey::Char(*code);
  }
  return std::nullopt;
}

namespace {

// Takes back what the screen may have left switched on: the scroll region, colours, the alternate
// screen and a hidden cursor.
constexpr char kRestoreSequence[] = "\x1b[r\x1b[0m\x1b[?1049l\x1b[?25h\r\n";

class TerminalScreen : public LocalScreen {
 public:
  TerminalScreen() {
    ProcessState& process = ProcessState::Get();
    process.CatchSignals();
    termios raw{};
    tcgetattr(STDIN_FILENO, &raw);
    // Raw mode turns off echo, line editing and signal keys, so Ctrl-C arrives as a byte. With
    // VMIN and VTIME at 0 a read never blocks; waiting is left to poll.
    cfmakeraw(&raw);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    raw_mode_ =
        process.SetTerminalMode(STDIN_FILENO, raw, TCSAFLUSH, kRestoreSequence, STDOUT_FILENO);
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row >= 3) {
      // A 50-row terminal still uses row 25 and a 20-row one uses row 20. An unknown or tiny size
      // keeps the default.
      status_row_ = std::min<int>(25, size.ws_row);
    }
    filter_.SetWindowBottom(status_row_ - 1);
    out_ += "\x1b[0m\x1b[2J\x1b[1;" + std::to_string(status_row_ - 1) + "r\x1b[H";
    Flush();
  }
  ~TerminalScreen() override {
    Flush();
    // The scroll region is lifted first, then the cursor goes to the status row, so later output
    // starts below the window. This must be written before the terminal mode is undone.
    std::string bottom = "\x1b[r\x1b[" + std::to_string(status_row_) + ";1H";
    WriteAll(bottom);
    ProcessState::Get().Undo(raw_mode_);
  }

  void Write(std::string_view text, bool ansi) override {
    filter_.Feed(text, ansi, out_);
    if (out_.size() > 8192) Flush();
  }
  void SetColor(int fore, int back) override {
    // The leading 0 clears bold and blink left from before. SetColor(12, 0) gives 0;1;31;40: 8
    // makes it bold, and the remaining 4 maps to ANSI 1.
    out_ += "\x1b[0;";
    if (fore & 8) out_ += "1;";
    if (fore >= 16) out_ += "5;";
    // Appended piece by piece: g++ 12 warns falsely on a chain of + here.
    out_ += '3';
    out_ += static_cast<char>('0' + kAnsiColor[fore & 7]);
    out_ += ";4";
    out_ += static_cast<char>('0' + kAnsiColor[back & 7]);
    out_ += 'm';
  }
  void GotoXY(int column, int row) override {
    row = std::clamp(row, 1, status_row_ - 1);
    out_ += "\x1b[" + std::to_string(row) + ";" + std::to_string(std::max(column, 1)) + "H";
  }
  void ClearWindow() override { out_ += filter_.ClearWindowSequence(); }
  void ClearToEndOfLine() override { out_ += "\x1b[K"; }
  void StatusClear(int fore, int back) override {
    // ESC 7 saves the cursor and colours, and ESC 8 brings them back, so drawing the status line
    // does not disturb the text in the window. The literal is split because a 7 directly after
    // \x1b would be read as part of the hex escape.
    out_ +=
        "\x1b"
        "7\x1b[?25l";
    SetColor(fore, back);
    out_ += "\x1b[" + std::to_string(status_row_) +
            ";1H\x1b[2K\x1b"
            "8\x1b[?25h";
  }
  void StatusText(int column, std::string_view text, int fore, int back) override {
    out_ +=
        "\x1b"
        "7\x1b[?25l";
    SetColor(fore, back);
    out_ += "\x1b[" + std::to_string(status_row_) + ";" + std::to_string(std::max(column, 1)) + "H";
    for (char c : text) AppendCp437(out_, static_cast<uint8_t>(c));
    out_ +=
        "\x1b"
        "8\x1b[?25h";
  }
  // The terminal's alternate screen does the saving: the main one stays untouched until
  // RestoreScreen switches back.
  void SaveScreen() override { out_ += "\x1b[?1049h\x1b[H\x1b[2J"; }
  void RestoreScreen() override { out_ += "\x1b[?1049l"; }
  void Flush() override {
    WriteAll(out_);
    out_.clear();
  }

  bool KeyPending() override { return !decoder_.Empty(); }
  LocalKey ReadKey() override {
    std::optional<LocalKey> key = decoder_.Next(false);
    if (!key && !decoder_.Empty()) {
      // A sequence has begun: its rest follows within a few milliseconds.
      // Only the sysop's ESC waits here, and never longer than this.
      Read(25);
      key = decoder_.Next(true);
    }
    if (key) return *key;
    // Reported only when the decoder has no key to give, so keys typed before the terminal closed
    // are still delivered.
    if (eof_) return LocalKey::Eof();
    return LocalKey{};
  }
  void ReadAvailable() override { Read(0); }
  // After the end of input there is no handle to wait on, and poll ignores a negative one.
  int WaitHandle() override { return eof_ ? -1 : STDIN_FILENO; }

 private:
  void Read(int timeout_ms) {
    if (eof_) return;
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    if (poll(&fd, 1, timeout_ms) <= 0) return;
    char buffer[256];
    // Poll has reported the handle ready, so 0 bytes here mean the end of input, not a lack of
    // keys.
    ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n > 0) {
      decoder_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      eof_ = true;  // the terminal is gone
    }
  }
  static void WriteAll(std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t n = write(STDOUT_FILENO, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      // Output that cannot be written is given up without a report, and Flush clears the buffer
      // all the same.
      if (n <= 0) return;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  LocalTextFilter filter_;
  LocalKeyDecoder decoder_;
  std::string out_;
  int status_row_ = 25;
  bool eof_ = false;
  ProcessState::Ticket raw_mode_ = 0;
};

}  // namespace

std::unique_ptr<LocalScreen> OpenLocalScreen(bool callerOnStdio) {
  // Both streams must be terminals, since keys are read from one and the screen drawn on the
  // other. When the caller uses them, local drawing would mix with the caller's own data.
  if (callerOnStdio || !isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    return std::make_unique<HeadlessScreen>();
  }
  return std::make_unique<TerminalScreen>();
}

}  // namespace pewq
