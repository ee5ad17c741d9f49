// Paging and screen files: the "<More>" prompt after a screenful of
// DoorWriteLn lines, and screen files shown with their own "Continue, Stop,
// Non-stop" prompt, which the caller's Ctrl-K or Ctrl-C breaks off.
#pragma once

#include <string>

namespace pewq {

class Door;

class ScreenFiles {
 public:
  explicit ScreenFiles(Door& door);
  ScreenFiles(const ScreenFiles&) = delete;
  ScreenFiles& operator=(const ScreenFiles&) = delete;

  // A screen file found by its DOS name; a name without an extension is
  // looked for as .MUS, .ANS, .ASC or bare, as far as the caller's graphics
  // level reaches.
  void DoorShowFile(const std::string& fileName);
  // "<More>" paging of DoorWriteLn; on from the start.
  void SetPaging(bool on);
  // A key taken outside DoorReadKey (the sysop's chat) starts the "<More>"
  // count again, as every key read does.
  void RestartLineCount();

 private:
  friend class CallerOutput;

  // Counts a line DoorWriteLn ended: after a screenful, "<More>" waits for
  // a key (with paging on).
  void LineEnded();

  Door& door_;
};

}  // namespace pewq
