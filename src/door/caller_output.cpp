#include "door/caller_output.h"

#include <algorithm>

#include "door/door.h"
#include "door/local_screen.h"

namespace pewq {

namespace {

constexpr char kEsc = 27;
// Output waits in the buffer until the door waits, pauses, clears or ends;
// a long run of text leaves in pieces of this size.
constexpr std::size_t kSendChunk = 4096;

// Colour table: below 100 "ESC[0;<v>m", above 100 "ESC[1;<v-100>m".
constexpr int kColorTable[16] = {30,  34,  32,  36,  31,  35,  33,  37,
                                 130, 134, 132, 136, 131, 135, 133, 137};

}  // namespace

CallerOutput::StreamBuf::int_type CallerOutput::StreamBuf::overflow(int_type ch) {
  if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
  char c = traits_type::to_char_type(ch);
  if (c == '\n') {
    output_.DoorWrite("\r\n");
  } else {
    output_.DoorWrite(std::string_view(&c, 1));
  }
  return ch;
}

std::streamsize CallerOutput::StreamBuf::xsputn(const char* s, std::streamsize n) {
  std::string_view text(s, static_cast<std::size_t>(n));
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    if (nl == std::string_view::npos) {
      output_.DoorWrite(text);
      break;
    }
    if (nl > 0) output_.DoorWrite(text.substr(0, nl));
    output_.DoorWrite("\r\n");
    text.remove_prefix(nl + 1);
  }
  return n;
}

CallerOutput::CallerOutput(Door& door) : door_(door), streambuf_(*this), out_(&streambuf_) {}

void CallerOutput::Flush() {
  ++flushes_;
  if (!pending_.empty()) {
    if (door_.link_ && !door_.caller_.localMode) door_.link_->Send(pending_);
    pending_.clear();
  }
  door_.local_.Flush();
}

void CallerOutput::SendToCaller(std::string_view bytes) {
  if (!door_.caller_.localMode && door_.link_) pending_.append(bytes);
}

void CallerOutput::Discard() {
  pending_.clear();
  if (door_.link_ && !door_.caller_.localMode) door_.link_->Discard();
}

void CallerOutput::DoorWrite(std::string_view text) {
  if (!door_.caller_.localMode && door_.link_) {
    pending_.append(text);
    if (pending_.size() >= kSendChunk) {
      door_.link_->Send(pending_);
      pending_.clear();
      ++flushes_;
    }
  }
  if (!text.empty()) atLineStart_ = text.back() == '\n';
  if (door_.config_.quietMode && text.find('\a') != std::string_view::npos) {
    std::string quiet(text);
    std::erase(quiet, '\a');
    door_.local_.Write(quiet, door_.console_.localAnsi);
  } else {
    door_.local_.Write(text, door_.console_.localAnsi);
  }
}

void CallerOutput::DoorWriteLn(std::string_view text) {
  DoorWrite(text);
  DoorWrite("\r\n");
  door_.files_.LineEnded();
}

void CallerOutput::LocalWriteLn(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  door_.local_.Write(line, false);
}

void CallerOutput::DoorClearScreen() {
  if (!door_.caller_.localMode && door_.link_) {
    pending_ += '\f';
    // PuTTY, xterm and every terminal of a UTF-8 BBS ignore the form feed.
    if (door_.caller_.ansiColor && door_.config_.clearScreen == ClearScreenMode::kAnsi)
      pending_ += "\x1b[2J\x1b[H";
  }
  atLineStart_ = true;
  door_.local_.ClearWindow();
  door_.console_.lineCount = 1;
  Flush();
}

void CallerOutput::DoorSetColor(int n) {
  if (!door_.caller_.ansiColor) return;
  n &= 0xFF;
  callerColor_ = n;
  if (door_.config_.localColor) SetLocalColor(n, localBack_);
  if (door_.caller_.localMode || !door_.link_) return;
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
      seq += (blinking_ ? "[0;1;" : "[1;") + std::to_string(value - 100);
    }
    blinking_ = false;
  } else {
    seq += value < 100 ? "[0;5;" + std::to_string(value) : "[5;1;" + std::to_string(value - 100);
    blinking_ = true;
  }
  seq += 'm';
  pending_ += seq;
}

void CallerOutput::DoorGotoXY(int column, int row) {
  door_.local_.GotoXY(column, row);
  atLineStart_ = column == 1;
  if (door_.caller_.localMode || !door_.link_) return;
  pending_ += std::string(1, kEsc) + "[" + std::to_string(row) + ";" + std::to_string(column) + "f";
}

void CallerOutput::SetLocalColor(int fore, int back) {
  localFore_ = fore;
  localBack_ = back;
  door_.local_.SetColor(fore, back);
}

}  // namespace pewq
