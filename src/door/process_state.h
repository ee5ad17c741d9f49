// The one owner of what the door changes for the whole process: signal
// dispositions and terminal modes. Every change is recorded with how to
// undo it, so whoever changes something last cannot silently win: changes
// are undone one by one (Undo), all at once in reverse order (UndoAll, also
// at exit), and a fatal signal gives every terminal back before the process
// dies of it.
#pragma once

#include <termios.h>

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

namespace pewq {

class ProcessState {
 public:
  // The process's one instance.
  static ProcessState& Get();

  // The door's signal handling, installed once per process (again after
  // UndoAll): SIGPIPE ignored, so a closed line is a write error; SIGHUP and
  // SIGTERM a hang-up (HungUp(), and WakeHandle() turns readable); SIGINT
  // and SIGQUIT give every terminal back and end the process as the signal
  // would.
  void CatchSignals();
  [[nodiscard]] bool HungUp() const;
  // A descriptor every wait polls: readable once a hang-up has arrived, so
  // a poll that was about to block wakes at once. -1 before CatchSignals.
  [[nodiscard]] int WakeHandle() const;

  using Ticket = int;
  // Sets fd's terminal mode, applied with when (TCSANOW, TCSADRAIN or
  // TCSAFLUSH). Undoing writes resetBytes to resetFd first (the local
  // screen's reset; at most 64 bytes) and then gives fd the mode it had
  // before. Returns 0 when fd is not a terminal: nothing changed, nothing
  // to undo.
  Ticket SetTerminalMode(int fd, const termios& mode, int when = TCSANOW,
                         std::string_view resetBytes = {}, int resetFd = -1);
  // Sets sig's handler (SIG_IGN, SIG_DFL or a function); undoing puts the
  // previous disposition back.
  Ticket SetSignal(int sig, void (*handler)(int), int flags = 0);
  // Undoes one change now (nothing for 0 or a ticket already undone).
  void Undo(Ticket ticket);
  // Undoes every change still in force, the latest first.
  void UndoAll();
  // Changes still in force.
  [[nodiscard]] std::size_t Pending() const { return steps_.size(); }

  ProcessState(const ProcessState&) = delete;
  ProcessState& operator=(const ProcessState&) = delete;

 private:
  ProcessState() = default;
  Ticket Push(std::function<void()> undo);

  struct Step {
    Ticket ticket;
    std::function<void()> undo;
  };
  std::vector<Step> steps_;
  Ticket next_ = 1;
  bool signals_caught_ = false;
};

}  // namespace pewq
