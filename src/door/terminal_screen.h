// The local screen on a Linux terminal: raw keyboard, code page 437 shown as
// UTF-8, rows 1..24 as the text window and the last row as the status line,
// the alternate screen for the sysop's own screens.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "door/local_screen.h"

namespace pewq {

// The terminal on standard input and output when both are terminals and the
// caller is not on them; a headless screen otherwise. The terminal is put
// back as it was when the screen is destroyed, and by the process's signal
// handling (process_state.h) before SIGINT, SIGTERM or SIGQUIT end the
// program; SIGHUP ends the run as a hang-up, through the closing path.
std::unique_ptr<LocalScreen> OpenLocalScreen(bool callerOnStdio);

// Turns the door's text into what a UTF-8 terminal should get. Plain text:
// CR, LF, BS and BEL act, other bytes become their glyphs. Screen-file text
// (ansi): cursor, erase, save/restore and colour sequences pass, form feed
// clears the window, ANSI music (ESC [ M ... Ctrl-N) and every other
// sequence are dropped, so a terminal never reads music as "delete line".
// Sequences may be split across calls.
class LocalTextFilter {
 public:
  explicit LocalTextFilter(int windowBottom = 24) : bottom_(windowBottom) {}
  void Feed(std::string_view text, bool ansi, std::string& out);
  void SetWindowBottom(int bottom) { bottom_ = bottom; }
  // Clears rows 1..bottom and homes the cursor.
  std::string ClearWindowSequence() const;

 private:
  enum class Mode { kText, kEscape, kCsi, kMusic };
  void Csi(char final, std::string& out);
  Mode mode_ = Mode::kText;
  std::string params_;
  int bottom_;
};

// Bytes from the terminal's keyboard to PC keys: arrows and the keypad to
// scan codes, ESC + letter (Alt) to the letter's scan code, DEL to
// backspace, UTF-8 back to code page 437. A lone ESC is only known once
// the caller says time has passed (timedOut).
class LocalKeyDecoder {
 public:
  void Feed(std::string_view bytes) { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }
  bool Empty() const { return bytes_.empty(); }
  // The next whole key, or nothing while a sequence may still be arriving.
  std::optional<LocalKey> Next(bool timedOut);

 private:
  std::deque<char> bytes_;
};

}  // namespace pewq
