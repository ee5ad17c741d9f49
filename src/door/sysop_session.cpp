#include "door/sysop_session.h"

#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>

#include "door/door.h"
#include "door/links.h"
#include "door/local_screen.h"
#include "door/process_state.h"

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

// The next key from either side; the caller first. The caller's keys come
// through the door's decoder, so a cursor key is known whole (and means
// nothing in a chat, like the sysop's extended keys), an ESC that nothing
// follows ends the chat, and a key that followed an ESC at once waits for
// the game's next key read. A caller who is gone ends the run.
ChatKey NextChatKey(Door& door) {
  while (true) {
    if (const std::optional<CallerKey> key = door.Input().NextCallerKey()) {
      if (key->kind == CallerKey::Kind::kCursor) continue;
      return {Side::kCaller, key->code};
    }
    const LocalKey key = door.Local().ReadKey();
    if (key.kind == LocalKey::Kind::kChar) return {Side::kSysop, key.code};
    // A door played at the local keyboard alone has nobody left to type.
    if (key.kind == LocalKey::Kind::kEof && door.Caller().localMode) return {Side::kSysop, kEsc};
    if (key.kind == LocalKey::Kind::kExtended) continue;
    door.Input().WaitForInput();
  }
}

// The sysop's and the caller's typing on one screen, each in a colour, with
// words wrapped whole before column 76.
class Chat {
 public:
  explicit Chat(Door& door) : door_(door) {}

  void Run() {
    door_.Output().DoorWriteLn("");
    door_.Output().DoorSetColor(12);
    door_.Output().DoorWriteLn("Chat mode enabled. ESC exits.");
    door_.Output().DoorSetColor(kSysopColor);
    side_ = Side::kSysop;
    while (true) {
      const ChatKey key = NextChatKey(door_);
      // A key read restarts the "<More>" count, as at every key wait: a
      // long chat never stops for a prompt.
      door_.Files().RestartLineCount();
      if (key.key == kEsc) break;
      if (key.side != side_) {
        side_ = key.side;
        door_.Output().DoorSetColor(side_ == Side::kCaller ? kCallerColor : kSysopColor);
      }
      Type(key.key);
    }
    door_.Output().DoorSetColor(kDefaultFore);
  }

 private:
  void Type(uint8_t key) {
    if (key == kEnter) {
      NewLine();
      return;
    }
    const char c = static_cast<char>(key);
    if (key == kBackspace) {
      door_.Output().DoorWrite("\b \b");
      if (column_ > 0) --column_;
      if (!word_.empty()) word_.pop_back();
      return;
    }
    if (key < 32) {  // echoed like any key, but takes no column
      door_.Output().DoorWrite(std::string_view(&c, 1));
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
        door_.Output().DoorWrite(erase);
      }
      const std::string carried = word_fits ? word_ : std::string();
      NewLine();
      word_ = carried;
      door_.Output().DoorWrite(word_);
      column_ = static_cast<int>(word_.size());
    }
    door_.Output().DoorWrite(std::string_view(&c, 1));
    ++column_;
    if (c == ' ') {
      space_seen_ = true;
      word_.clear();
    } else {
      word_.push_back(c);
    }
  }

  void NewLine() {
    door_.Output().DoorWriteLn("");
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

  ProcessState& process = ProcessState::Get();
  termios line_mode{};
  ProcessState::Ticket mode = 0;
  if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &line_mode) == 0) {
    line_mode.c_iflag |= ICRNL | IXON | BRKINT;
    line_mode.c_oflag |= OPOST | ONLCR;
    line_mode.c_lflag |= ICANON | ECHO | ECHOE | ECHOK | ISIG | IEXTEN;
    line_mode.c_cc[VMIN] = 1;
    line_mode.c_cc[VTIME] = 0;
    mode = process.SetTerminalMode(STDIN_FILENO, line_mode, TCSADRAIN);
  }
  const ProcessState::Ticket quiet_int = process.SetSignal(SIGINT, SIG_IGN);
  const ProcessState::Ticket quiet_quit = process.SetSignal(SIGQUIT, SIG_IGN);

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

  process.Undo(quiet_quit);
  process.Undo(quiet_int);
  process.Undo(mode);
}

}  // namespace

void SysopChat(Door& door) { Chat(door).Run(); }

void SysopShell(Door& door) {
  door.Output().DoorWriteLn("");
  door.Output().DoorWriteLn("Sysop dropping to Dos, please stand-by....");
  door.Output().Flush();
  LocalScreen& local = door.Local();
  local.SaveScreen();
  local.Flush();

  const bool remote = !door.Caller().localMode;
  if (remote) {
    if (std::unique_ptr<CallerLink> link = door.TakeLink()) {
      link->Drain();
      link->Close();
    }
  }

  RunShell();

  if (remote) {
    LinkOpenResult reopened = OpenCallerLink(door.Config(), door.Caller());
    if (reopened.link == nullptr) {
      local.RestoreScreen();
      door.Supervision().DoorError(reopened.error);
      door.Supervision().End(DoorEndReason::kCarrierLost);
    }
    door.SetLink(std::move(reopened.link));
  }
  local.RestoreScreen();
  local.Flush();
}

}  // namespace pewq
