/*
 * Shows long text a screenful at a time, using two separate line counts. LineEnded keeps one in
 * the door's console for lines that DoorWriteLn ends, and may stop at "<More>". DoorShowFile keeps
 * its own, reads the whole file into memory and sends it line by line. While a file is shown the
 * console's paging is off, so "<More>" cannot break into it, and the caller's earlier settings are
 * put back before each return.
 */
#include "door/screen_files.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>

#include "core/dos.h"
#include "door/door.h"
#include "door/local_screen.h"

namespace pewq {

ScreenFiles::ScreenFiles(Door& door) : door_(door) {}

void ScreenFiles::SetPaging(bool on) { door_.console_.pagingOn = on; }

void ScreenFiles::RestartLineCount() { door_.console_.lineCount = 1; }

void ScreenFiles::LineEnded() {
  DoorConsole& console = door_.console_;
  // The count starts at 1, so the 23rd ended line brings it to 24. It goes back to 1 even with
  // paging off, so it cannot run on past a screenful.
  if (++console.lineCount >= 24) {
    console.lineCount = 1;
    if (console.pagingOn) {
      CallerOutput& output = door_.output_;
      output.DoorWrite("<More>");
      door_.input_.DoorReadKey();
      output.DoorWrite("\b\b\b\b\b\b");
      door_.local_.Write("      \b\b\b\b\b\b", false);
    }
  }
}

void ScreenFiles::DoorShowFile(const std::string& fileName) {
  DoorConsole& console = door_.console_;
  CallerOutput& output = door_.output_;
  KeyInput& input = door_.input_;
  const bool saved_paging = console.pagingOn;
  const bool saved_ansi = console.localAnsi;
  console.pagingOn = false;
  console.localAnsi = true;
  auto restore = [&] {
    console.pagingOn = saved_paging;
    console.localAnsi = saved_ansi;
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
    // Richest form first: level 3 tries .ANS, then .ASC, then the bare name. A negative level
    // tries nothing and ends in the missing-file message.
    for (int k = std::min<int>(door_.caller_.graphicsLevel, 4); k >= 0 && !found; --k) {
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
    output.DoorWriteLn("File " + fileName + " missing - please inform sysop");
    restore();
    return;
  }

  // Keys are looked for before the first byte and again after every flush
  // of output: only a flush lets new keys in (DoorKeyAvailable), so the
  // bytes in between go out whole, a line at a time.
  const std::string_view text(content);
  // One off the current count, so the first pass is sure to look for a key.
  uint64_t looked_at = output.flushes_ - 1;
  for (std::size_t pos = 0; pos < text.size() && !stop;) {
    // With lines starting at 1, the prompt comes after 23 newlines, before the 24th line is sent.
    if (pos > 0 && text[pos - 1] == '\n' && ++lines == 24 && !non_stop) {
      lines = 1;
      output.DoorWrite("Continue,Stop,Non-stop ? ");
      uint8_t answer = input.DoorReadKey();
      output.DoorWrite(std::string(26, '\b'));
      door_.local_.ClearToEndOfLine();
      if (answer == 'S' || answer == 's') stop = true;
      if (answer == 'N' || answer == 'n') non_stop = true;
    }
    if (looked_at != output.flushes_) {
      looked_at = output.flushes_;
      if (input.DoorKeyAvailable()) {
        last_key = input.DoorReadKey();
        // Ctrl-S (19) holds the output until another key arrives; that key may itself be the
        // Ctrl-K (11) or Ctrl-C (3) tested next.
        if (last_key == 19) last_key = input.DoorReadKey();
      }
      if (last_key == 11 || last_key == 3) {
        output.Discard();
        output.DoorWriteLn("");
        restore();
        return;
      }
    }
    if (stop) break;
    // Each piece keeps its newline: "ab\ncd" goes out as "ab\n" and then "cd".
    std::size_t end = text.find('\n', pos);
    end = end == std::string_view::npos ? text.size() : end + 1;
    output.DoorWrite(text.substr(pos, end - pos));
    pos = end;
  }
  restore();
  output.DoorSetColor(kDefaultFore);
}

}  // namespace pewq
