#include "doorlayer/terminal_screen.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "doorlayer/process_state.h"

namespace pewq {

namespace {

constexpr char16_t kCp437[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047, 0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077, 0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// PC scan codes of Alt+a .. Alt+z.
constexpr uint8_t kAltScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                  49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

// PC colour index to the ANSI colour digit.
constexpr int kAnsiColor[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::optional<uint8_t> Cp437Of(char32_t cp) {
  if (cp >= 0x20 && cp < 0x7F) return static_cast<uint8_t>(cp);
  for (int i = 128; i < 256; ++i) {
    if (kCp437[i] == cp) return static_cast<uint8_t>(i);
  }
  return std::nullopt;
}

}  // namespace

void AppendCp437(std::string& out, uint8_t byte) { AppendUtf8(out, kCp437[byte]); }

std::string LocalTextFilter::ClearWindowSequence() const {
  std::string out;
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
          mode_ = Mode::kText;
        }
        continue;
      case Mode::kCsi:
        if ((c >= '0' && c <= '9') || c == ';' || c == '?' || c == '=') {
          if (params_.size() < 32) params_ += ch;
        } else {
          mode_ = Mode::kText;
          if (c >= 0x40 && c <= 0x7E) Csi(ch, out);
        }
        continue;
      case Mode::kMusic:
        if (c == 14) mode_ = Mode::kText;
        continue;
      case Mode::kText:
        break;
    }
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

std::optional<LocalKey> LocalKeyDecoder::Next(bool timedOut) {
  while (!bytes_.empty()) {
    const auto b = static_cast<uint8_t>(bytes_[0]);
    if (b == 27) {
      if (bytes_.size() == 1) {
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
          bytes_.pop_front();
          return LocalKey::Char(27);
        }
        std::string params(bytes_.begin() + 2, bytes_.begin() + static_cast<long>(end));
        const char final = bytes_[end];
        bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<long>(end) + 1);
        switch (final) {
          case 'A': return LocalKey::Extended(kScanUp);
          case 'B': return LocalKey::Extended(kScanDown);
          case 'C': return LocalKey::Extended(kScanRight);
          case 'D': return LocalKey::Extended(kScanLeft);
          case 'H': return LocalKey::Extended(71);  // Home
          case 'F': return LocalKey::Extended(79);  // End
          case '~': {
            static const uint8_t kTilde[9] = {0, 71, 82, 83, 79, 73, 81, 71, 79};
            int n = std::atoi(params.c_str());
            if (n >= 1 && n <= 8) return LocalKey::Extended(kTilde[n]);
            continue;
          }
          default:
            continue;  // function keys and the like: not ours
        }
      }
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
    char32_t cp = length == 1 ? b : (b & (0x7F >> length));
    for (std::size_t i = 1; i < length; ++i) cp = (cp << 6) | (static_cast<uint8_t>(bytes_[i]) & 0x3F);
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<long>(length));
    if (std::optional<uint8_t> code = Cp437Of(cp)) return LocalKey::Char(*code);
  }
  return std::nullopt;
}

namespace {

constexpr char kRestoreSequence[] = "\x1b[r\x1b[0m\x1b[?1049l\x1b[?25h\r\n";

class TerminalScreen : public LocalScreen {
 public:
  TerminalScreen() {
    ProcessState& process = ProcessState::Get();
    process.CatchSignals();
    termios raw{};
    tcgetattr(STDIN_FILENO, &raw);
    cfmakeraw(&raw);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    raw_mode_ = process.SetTerminalMode(STDIN_FILENO, raw, TCSAFLUSH, kRestoreSequence, STDOUT_FILENO);
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row >= 3) {
      status_row_ = std::min<int>(25, size.ws_row);
    }
    filter_.SetWindowBottom(status_row_ - 1);
    out_ += "\x1b[0m\x1b[2J\x1b[1;" + std::to_string(status_row_ - 1) + "r\x1b[H";
    Flush();
  }
  ~TerminalScreen() override {
    Flush();
    std::string bottom = "\x1b[r\x1b[" + std::to_string(status_row_) + ";1H";
    WriteAll(bottom);
    ProcessState::Get().Undo(raw_mode_);
  }

  void Write(std::string_view text, bool ansi) override {
    filter_.Feed(text, ansi, out_);
    if (out_.size() > 8192) Flush();
  }
  void SetColor(int fore, int back) override {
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
    out_ += "\x1b" "7\x1b[?25l";
    SetColor(fore, back);
    out_ += "\x1b[" + std::to_string(status_row_) + ";1H\x1b[2K\x1b" "8\x1b[?25h";
  }
  void StatusText(int column, std::string_view text, int fore, int back) override {
    out_ += "\x1b" "7\x1b[?25l";
    SetColor(fore, back);
    out_ += "\x1b[" + std::to_string(status_row_) + ";" + std::to_string(std::max(column, 1)) + "H";
    for (char c : text) AppendCp437(out_, static_cast<uint8_t>(c));
    out_ += "\x1b" "8\x1b[?25h";
  }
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
    if (eof_) return LocalKey::Eof();
    return LocalKey{};
  }
  void ReadAvailable() override { Read(0); }
  int WaitHandle() override { return eof_ ? -1 : STDIN_FILENO; }

 private:
  void Read(int timeout_ms) {
    if (eof_) return;
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    if (poll(&fd, 1, timeout_ms) <= 0) return;
    char buffer[256];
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
  if (callerOnStdio || !isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    return std::make_unique<HeadlessScreen>();
  }
  return std::make_unique<TerminalScreen>();
}

}  // namespace pewq
