// What the caller and the local screen are sent: text, colours, the
// cursor, clear screens and the formatted text channel. Output to the
// caller waits in a buffer until the console waits, pauses, clears or ends.
#pragma once

#include <cstdint>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

namespace pewq {

class Door;

class CallerOutput {
 public:
  explicit CallerOutput(Door& door);
  CallerOutput(const CallerOutput&) = delete;
  CallerOutput& operator=(const CallerOutput&) = delete;

  void DoorClearScreen();
  void DoorWrite(std::string_view text);
  void DoorWriteLn(std::string_view text = {});
  // Foreground n as ESC[0;3Xm (0..7) or ESC[1;3Xm (8..15), sent on every
  // call. 16 and above blink with the colour of the low four bits:
  // ESC[0;5;3Xm or ESC[5;1;3Xm (28 and 140 both give ESC[5;1;31m).
  void DoorSetColor(int n);
  void DoorGotoXY(int column, int row);
  // Formatted text channel: every character goes through DoorWrite; its line
  // ends ("\r\n" is written for std::endl and '\n') do not count for paging.
  std::ostream& DoorOutput() { return out_; }
  // Sends what is buffered for the caller and the local screen. The console
  // flushes by itself before it blocks (a key wait with no key yet, a
  // pause), at every clear screen and at the end; keys typed ahead are read
  // without one.
  void Flush();
  // Local screen only: text and a line end (CR LF).
  void LocalWriteLn(std::string_view text = {});

 private:
  friend class Door;
  friend class KeyInput;
  friend class ScreenFiles;
  friend class Supervisor;

  // The text channel: characters go to DoorWrite, '\n' as CR LF.
  class StreamBuf : public std::streambuf {
   public:
    explicit StreamBuf(CallerOutput& output) : output_(output) {}

   protected:
    int_type overflow(int_type ch) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;

   private:
    CallerOutput& output_;
  };

  // Bytes for the caller alone (a remote caller's line only).
  void SendToCaller(std::string_view bytes);
  // Throws away what waits for the caller, here and on the line.
  void Discard();
  void SetLocalColor(int fore, int back);

  Door& door_;
  StreamBuf streambuf_;
  std::ostream out_;
  std::string pending_;  // bytes for the caller not yet sent
  int localFore_ = 7;
  int localBack_ = 0;
  bool blinking_ = false;    // the caller's terminal was last set to blink
  int callerColor_ = -1;     // the last DoorSetColor, -1 none
  bool atLineStart_ = true;  // the caller's cursor is in column 1
  uint64_t flushes_ = 0;     // output flushes so far: each lets new keys in
};

}  // namespace pewq
