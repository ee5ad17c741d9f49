#include "doorlayer/sysop_session.h"

#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>

#include "doorlayer/door.h"
#include "doorlayer/links.h"
#include "doorlayer/local_screen.h"

namespace pewq {
namespace {

constexpr uint8_t kEsc = 27;
constexpr uint8_t kBackspace = 8;
constexpr uint8_t kEnter = 13;
constexpr int kCallerColor = 14;
constexpr int kSysopColor = 9;
// A character that would land in this column wraps first.
constexpr int kWrapColumn = 76;

enum class Side { kNone, kCaller, kSysop };

struct ChatKey {
  Side side = Side::kNone;
  uint8_t key = 0;
};

// After the caller's ESC: true when a cursor key's sequence followed within
// the key wait's 20 ms and has been read. Any other byte is held back for
// the game's next key read, as the key decoder does with a lone ESC.
bool SkipCallerCursorKey(Door& door, CallerLink& link) {
  door.GetClock().Sleep(20);
  if (!link.ByteAvailable()) return false;
  const uint8_t next = link.Receive();
  if (next != '[') {
    door.State().pendingKey = next;
    return false;
  }
  if (link.ByteAvailable()) {
    const uint8_t final_byte = link.Receive();
    if (final_byte >= '1' && final_byte <= '9' && link.ByteAvailable()) link.Receive();
  }
  return true;
}

// The next key from either side; the caller first. A caller who is gone
// ends the run through the door's own key wait.
ChatKey NextChatKey(Door& door) {
  while (true) {
    CallerLink* link = door.State().localMode ? nullptr : door.Link();
    if (link != nullptr && link->ByteAvailable()) {
      const uint8_t key = link->Receive();
      // A cursor key means nothing in a chat, like the sysop's extended keys;
      // its ESC must not end the chat and leave "[A" for the game.
      if (key == kEsc && SkipCallerCursorKey(door, *link)) continue;
      return {Side::kCaller, key};
    }
    LocalScreen& local = door.Local();
    if (local.KeyPending()) {
      const LocalKey key = local.ReadKey();
      if (key.kind == LocalKey::Kind::kChar) return {Side::kSysop, key.code};
      if (key.kind == LocalKey::Kind::kEof) return {Side::kSysop, kEsc};  // no keyboard left to end it
      continue;  // extended keys mean nothing in a chat
    }
    if (link != nullptr && !link->Carrier()) {
      door.DoorReadKey();  // reports the lost carrier and ends the run
      return {Side::kSysop, kEsc};
    }
    door.Flush();
    if (link != nullptr) {
      link->WaitReadable(20);
    } else {
      local.WaitKey(100);
    }
  }
}

// The sysop's and the caller's typing on one screen, each in a colour, with
// words wrapped whole before column 76.
class Chat {
 public:
  explicit Chat(Door& door) : door_(door) {}

  void Run() {
    door_.DoorWriteLn("");
    door_.DoorSetColor(12);
    door_.DoorWriteLn("Chat mode enabled. ESC exits.");
    door_.DoorSetColor(kSysopColor);
    side_ = Side::kSysop;
    while (true) {
      const ChatKey key = NextChatKey(door_);
      // A key read restarts the "<More>" count, as at every key wait: a
      // long chat never stops for a prompt.
      door_.State().lineCount = 1;
      if (key.key == kEsc) break;
      if (key.side != side_) {
        side_ = key.side;
        door_.DoorSetColor(side_ == Side::kCaller ? kCallerColor : kSysopColor);
      }
      Type(key.key);
    }
    door_.DoorSetColor(door_.State().defaultFore);
  }

 private:
  void Type(uint8_t key) {
    if (key == kEnter) {
      NewLine();
      return;
    }
    const char c = static_cast<char>(key);
    if (key == kBackspace) {
      door_.DoorWrite("\b \b");
      if (column_ > 0) --column_;
      if (!word_.empty()) word_.pop_back();
      return;
    }
    if (key < 32) {  // echoed like any key, but takes no column
      door_.DoorWrite(std::string_view(&c, 1));
      return;
    }
    if (column_ + 1 >= kWrapColumn) {
      if (c == ' ') {
        NewLine();
        return;
      }
      const bool word_fits = space_seen_ && !word_.empty();
      if (word_fits) {
        std::string erase;
        for (std::size_t i = 0; i < word_.size(); ++i) erase += "\b \b";
        door_.DoorWrite(erase);
      }
      const std::string carried = word_fits ? word_ : std::string();
      NewLine();
      word_ = carried;
      door_.DoorWrite(word_);
      column_ = static_cast<int>(word_.size());
    }
    door_.DoorWrite(std::string_view(&c, 1));
    ++column_;
    if (c == ' ') {
      space_seen_ = true;
      word_.clear();
    } else {
      word_.push_back(c);
    }
  }

  void NewLine() {
    door_.DoorWriteLn("");
    column_ = 0;
    word_.clear();
    space_seen_ = false;
  }

  Door& door_;
  Side side_ = Side::kNone;
  int column_ = 0;
  std::string word_;
  bool space_seen_ = false;
};

// Runs the sysop's shell on the local terminal in its ordinary line mode and
// waits for it. Ctrl-C in the shell is the shell's, not the door's.
void RunShell() {
  const char* shell = std::getenv("SHELL");
  if (shell == nullptr || *shell == '\0') shell = "/bin/sh";

  termios door_mode{};
  const bool terminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &door_mode) == 0;
  if (terminal) {
    termios line_mode = door_mode;
    line_mode.c_iflag |= ICRNL | IXON | BRKINT;
    line_mode.c_oflag |= OPOST | ONLCR;
    line_mode.c_lflag |= ICANON | ECHO | ECHOE | ECHOK | ISIG | IEXTEN;
    line_mode.c_cc[VMIN] = 1;
    line_mode.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSADRAIN, &line_mode);
  }

  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction old_int {};
  struct sigaction old_quit {};
  sigaction(SIGINT, &ignore, &old_int);
  sigaction(SIGQUIT, &ignore, &old_quit);

  const pid_t child = fork();
  if (child == 0) {
    for (int sig : {SIGINT, SIGQUIT, SIGPIPE, SIGHUP, SIGTERM}) std::signal(sig, SIG_DFL);
    execl(shell, shell, static_cast<char*>(nullptr));
    _exit(127);
  }
  if (child > 0) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }

  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  if (terminal) tcsetattr(STDIN_FILENO, TCSADRAIN, &door_mode);
}

}  // namespace

void SysopChat(Door& door) { Chat(door).Run(); }

void SysopShell(Door& door) {
  door.DoorWriteLn("");
  door.DoorWriteLn("Sysop dropping to Dos, please stand-by....");
  door.Flush();
  LocalScreen& local = door.Local();
  local.SaveScreen();
  local.Flush();

  const bool remote = !door.State().localMode;
  if (remote) {
    if (std::unique_ptr<CallerLink> link = door.TakeLink()) {
      link->Drain();
      link->Close();
    }
  }

  RunShell();

  if (remote) {
    LinkOpenResult reopened = OpenCallerLink(door.State());
    if (reopened.link == nullptr) {
      local.RestoreScreen();
      door.DoorError(reopened.error);
      door.End(DoorEndReason::kCarrierLost);
    }
    door.SetLink(std::move(reopened.link));
  }
  local.RestoreScreen();
  local.Flush();
}

}  // namespace pewq
