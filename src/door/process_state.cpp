#include "door/process_state.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace pewq {
namespace {

volatile std::sig_atomic_t g_hangup = 0;
int g_wake_pipe[2] = {-1, -1};

// What a signal handler needs to give a terminal back: plain data, no
// allocation. Slots are filled before they are marked active.
struct TerminalSlot {
  volatile std::sig_atomic_t active = 0;
  long order = 0;  // later changes are undone first
  int fd = -1;
  int reset_fd = -1;
  int when = TCSANOW;
  termios mode{};
  char bytes[64] = {};
  std::size_t length = 0;
};
constexpr int kTerminalSlots = 8;
TerminalSlot g_terminals[kTerminalSlots];
long g_terminal_order = 0;

void GiveBack(TerminalSlot& slot) {
  if (slot.length > 0) {
    [[maybe_unused]] ssize_t n = write(slot.reset_fd, slot.bytes, slot.length);
  }
  tcsetattr(slot.fd, slot.when, &slot.mode);
  slot.active = 0;
}

// Async-signal-safe: every terminal back, the latest change first.
void GiveBackAllTerminals() {
  for (;;) {
    TerminalSlot* latest = nullptr;
    for (TerminalSlot& slot : g_terminals) {
      if (slot.active && (latest == nullptr || slot.order > latest->order)) latest = &slot;
    }
    if (latest == nullptr) return;
    GiveBack(*latest);
  }
}

extern "C" void OnHangup(int) {
  g_hangup = 1;
  if (g_wake_pipe[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = write(g_wake_pipe[1], &byte, 1);
  }
}

// Ctrl-C or Ctrl-\ at the sysop's terminal: a terminal shared with the door
// must not be left in raw mode.
extern "C" void OnFatalSignal(int sig) {
  GiveBackAllTerminals();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

extern "C" void UndoAllAtExit() { ProcessState::Get().UndoAll(); }

}  // namespace

ProcessState& ProcessState::Get() {
  static ProcessState instance;
  return instance;
}

ProcessState::Ticket ProcessState::Push(std::function<void()> undo) {
  static bool at_exit = false;
  if (!at_exit) {
    at_exit = true;
    std::atexit(UndoAllAtExit);
  }
  const Ticket ticket = next_++;
  steps_.push_back({ticket, std::move(undo)});
  return ticket;
}

void ProcessState::Undo(Ticket ticket) {
  auto it = std::find_if(steps_.begin(), steps_.end(),
                         [ticket](const Step& s) { return s.ticket == ticket; });
  if (it == steps_.end()) return;
  std::function<void()> undo = std::move(it->undo);
  steps_.erase(it);
  undo();
}

void ProcessState::UndoAll() {
  while (!steps_.empty()) {
    std::function<void()> undo = std::move(steps_.back().undo);
    steps_.pop_back();
    undo();
  }
}

ProcessState::Ticket ProcessState::SetSignal(int sig, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  struct sigaction old {};
  if (sigaction(sig, &action, &old) != 0) return 0;
  return Push([sig, old] { sigaction(sig, &old, nullptr); });
}

ProcessState::Ticket ProcessState::SetTerminalMode(int fd, const termios& mode, int when,
                                                   std::string_view resetBytes, int resetFd) {
  TerminalSlot* slot = nullptr;
  for (TerminalSlot& s : g_terminals) {
    if (!s.active) {
      slot = &s;
      break;
    }
  }
  termios old{};
  if (slot == nullptr || tcgetattr(fd, &old) != 0) return 0;
  slot->fd = fd;
  slot->reset_fd = resetFd >= 0 ? resetFd : fd;
  slot->when = when;
  slot->mode = old;
  slot->length = std::min(resetBytes.size(), sizeof slot->bytes);
  if (slot->length > 0) std::memcpy(slot->bytes, resetBytes.data(), slot->length);
  slot->order = ++g_terminal_order;
  slot->active = 1;
  tcsetattr(fd, when, &mode);
  return Push([slot] {
    if (slot->active) GiveBack(*slot);
  });
}

void ProcessState::CatchSignals() {
  if (signals_caught_) return;
  signals_caught_ = true;
  if (g_wake_pipe[0] < 0 && pipe2(g_wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
    g_wake_pipe[0] = g_wake_pipe[1] = -1;
  }
  SetSignal(SIGPIPE, SIG_IGN);
  // No SA_RESTART: a blocked call returns EINTR. A BBS, socat or systemd
  // that gives up on a door sends SIGTERM: the caller is gone as with a
  // hang-up, and the run ends the same way, logged and with nothing saved.
  for (int sig : {SIGHUP, SIGTERM}) SetSignal(sig, OnHangup);
  for (int sig : {SIGINT, SIGQUIT}) SetSignal(sig, OnFatalSignal);
  Push([this] { signals_caught_ = false; });
}

bool ProcessState::HungUp() const { return g_hangup != 0; }

int ProcessState::WakeHandle() const { return signals_caught_ ? g_wake_pipe[0] : -1; }

}  // namespace pewq
