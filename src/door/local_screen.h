// The sysop's side of the console: the local screen and keyboard. The door
// mirrors every caller screen here; the status line, the logons and the
// sysop's information screens live only here.
//
// Three versions: the real terminal (terminal_screen.h), a headless one for
// runs without a terminal, and a captured one for tests.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <utility>

namespace pewq {

// One key from the local keyboard, as the PC's BIOS gave it: a character, or
// an extended key (arrows, Alt+letter) by its scan code.
struct LocalKey {
  enum class Kind { kNone, kChar, kExtended, kEof };
  Kind kind = Kind::kNone;
  uint8_t code = 0;

  static LocalKey Char(uint8_t c) { return {Kind::kChar, c}; }
  static LocalKey Extended(uint8_t scan) { return {Kind::kExtended, scan}; }
  static LocalKey Eof() { return {Kind::kEof, 0}; }
};

// PC scan codes the door layer acts on.
inline constexpr uint8_t kScanUp = 72;
inline constexpr uint8_t kScanDown = 80;
inline constexpr uint8_t kScanLeft = 75;
inline constexpr uint8_t kScanRight = 77;
inline constexpr uint8_t kScanAltC = 46;
inline constexpr uint8_t kScanAltD = 32;
inline constexpr uint8_t kScanAltH = 35;
inline constexpr uint8_t kScanAltI = 23;

class LocalScreen {
 public:
  virtual ~LocalScreen() = default;

  // Text into the window (rows 1..24) at the cursor, code page 437 bytes.
  // Without ansi, CR, LF, BS and BEL act and other bytes are shown as their
  // glyphs; with ansi (screen files) escape sequences are interpreted.
  virtual void Write(std::string_view text, bool ansi) = 0;
  // Foreground 0..15, 16 and above blink with the low four bits; background
  // 0..7.
  virtual void SetColor(int fore, int back) = 0;
  virtual void GotoXY(int column, int row) = 0;
  virtual void ClearWindow() = 0;
  virtual void ClearToEndOfLine() = 0;
  // The status line (the last row, outside the window).
  virtual void StatusClear(int fore, int back) = 0;
  virtual void StatusText(int column, std::string_view text, int fore, int back) = 0;
  // Saves the whole screen (the sysop's own screens draw over it) and puts
  // it back.
  virtual void SaveScreen() = 0;
  virtual void RestoreScreen() = 0;
  virtual void Flush() = 0;

  // The keyboard. Keys are read from the terminal into the screen's own
  // buffer only by ReadAvailable; KeyPending and ReadKey look at that
  // buffer. ReadKey never blocks: kNone when no key is waiting, kEof when
  // the keyboard is gone (or there is none).
  virtual bool KeyPending() = 0;
  virtual LocalKey ReadKey() = 0;
  // Reads what the keyboard holds now, never waiting (the door's wait found
  // WaitHandle() readable, or the door looks for keys).
  virtual void ReadAvailable() {}
  // The keyboard's descriptor for the door's wait; -1: none (or gone).
  virtual int WaitHandle() { return -1; }
};

// No terminal: output is dropped and there is no keyboard.
class HeadlessScreen : public LocalScreen {
 public:
  void Write(std::string_view, bool) override {}
  void SetColor(int, int) override {}
  void GotoXY(int, int) override {}
  void ClearWindow() override {}
  void ClearToEndOfLine() override {}
  void StatusClear(int, int) override {}
  void StatusText(int, std::string_view, int, int) override {}
  void SaveScreen() override {}
  void RestoreScreen() override {}
  void Flush() override {}
  bool KeyPending() override { return false; }
  LocalKey ReadKey() override { return LocalKey::Eof(); }
};

// Records what the local side showed, for tests: the text written (without
// the bytes meant only for the caller, such as colour sequences), the status
// line, and the colour last set. Keys typed with Type()/Press() are read in
// order; when they run out the keyboard reports end of input.
class CapturedScreen : public LocalScreen {
 public:
  void Type(std::string_view keys) {
    for (char c : keys) keys_.push_back(LocalKey::Char(static_cast<uint8_t>(c)));
  }
  void Press(uint8_t scan) { keys_.push_back(LocalKey::Extended(scan)); }

  // Everything written to the window, in order.
  const std::string& Text() const { return text_; }
  std::string TakeText() { return std::exchange(text_, {}); }
  // The last row as drawn, 80 columns.
  const std::string& Status() const { return status_; }

  int fore = 7;
  int back = 0;
  int clears = 0;
  int saves = 0;
  int restores = 0;
  int flushes = 0;

  void Write(std::string_view text, bool) override { text_.append(text); }
  void SetColor(int f, int b) override {
    fore = f;
    back = b;
  }
  void GotoXY(int, int) override {}
  void ClearWindow() override { ++clears; }
  void ClearToEndOfLine() override {}
  void StatusClear(int, int) override { status_.assign(80, ' '); }
  void StatusText(int column, std::string_view text, int, int) override {
    for (std::size_t i = 0; i < text.size(); ++i) {
      std::size_t at = static_cast<std::size_t>(column - 1) + i;
      if (at < status_.size()) status_[at] = text[i];
    }
  }
  void SaveScreen() override { ++saves; }
  void RestoreScreen() override { ++restores; }
  void Flush() override { ++flushes; }
  bool KeyPending() override { return !keys_.empty(); }
  LocalKey ReadKey() override {
    if (keys_.empty()) return LocalKey::Eof();
    LocalKey key = keys_.front();
    keys_.pop_front();
    return key;
  }

 private:
  std::deque<LocalKey> keys_;
  std::string text_;
  std::string status_ = std::string(80, ' ');
};

}  // namespace pewq
