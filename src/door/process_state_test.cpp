#include "door/process_state.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

namespace pewq {
namespace {

// A pseudo-terminal: the door's side is the slave, the test reads the master.
struct Pty {
  Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master, 0);
    grantpt(master);
    unlockpt(master);
    slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    EXPECT_GE(slave, 0);
  }
  ~Pty() {
    close(slave);
    close(master);
  }
  bool Echo() const {
    termios mode{};
    tcgetattr(slave, &mode);
    return (mode.c_lflag & ECHO) != 0;
  }
  std::string ReadMaster() const {
    std::string out;
    char buffer[256];
    pollfd p{master, POLLIN, 0};
    while (poll(&p, 1, 50) > 0) {
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
  }
  int master = -1;
  int slave = -1;
};

termios Raw(int fd) {
  termios mode{};
  tcgetattr(fd, &mode);
  cfmakeraw(&mode);
  return mode;
}

void (*HandlerOf(int sig))(int) {
  struct sigaction now {};
  sigaction(sig, nullptr, &now);
  return now.sa_handler;
}

extern "C" void Marker(int) {}

TEST(ProcessState, TerminalModesComeBackOneByOneOrAllInReverse) {
  Pty pty;
  ProcessState& process = ProcessState::Get();
  ASSERT_TRUE(pty.Echo());
  const std::size_t before = process.Pending();

  // One change undone on its own, with the reset written first.
  ProcessState::Ticket raw = process.SetTerminalMode(pty.slave, Raw(pty.slave), TCSANOW, "bye");
  EXPECT_FALSE(pty.Echo());
  process.Undo(raw);
  EXPECT_TRUE(pty.Echo());
  EXPECT_EQ(pty.ReadMaster(), "bye");
  process.Undo(raw);  // a second undo changes nothing
  EXPECT_EQ(process.Pending(), before);

  // Changes stacked on one terminal come back in reverse: the raw mode the
  // shell's line mode replaced, and then the mode from before it all.
  raw = process.SetTerminalMode(pty.slave, Raw(pty.slave));
  termios line_mode{};
  tcgetattr(pty.slave, &line_mode);
  line_mode.c_lflag |= ECHO | ICANON;
  const ProcessState::Ticket shell = process.SetTerminalMode(pty.slave, line_mode);
  EXPECT_TRUE(pty.Echo());
  process.Undo(shell);
  EXPECT_FALSE(pty.Echo());
  process.Undo(raw);
  EXPECT_TRUE(pty.Echo());

  // Not a terminal: nothing to undo.
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  EXPECT_EQ(process.SetTerminalMode(pipe_fds[0], Raw(pty.slave)), 0);
  close(pipe_fds[0]);
  close(pipe_fds[1]);
}

TEST(ProcessState, SignalHandlersGiveBackThoseTheyReplaced) {
  ProcessState& process = ProcessState::Get();
  struct sigaction mine {};
  mine.sa_handler = Marker;
  sigemptyset(&mine.sa_mask);
  struct sigaction saved {};
  sigaction(SIGUSR1, &mine, &saved);
  const ProcessState::Ticket ignore = process.SetSignal(SIGUSR1, SIG_IGN);
  EXPECT_EQ(HandlerOf(SIGUSR1), SIG_IGN);
  process.Undo(ignore);
  EXPECT_EQ(HandlerOf(SIGUSR1), Marker);
  sigaction(SIGUSR1, &saved, nullptr);
}

// Run in a child process: 0 when signals caught, undone and caught again
// are each in force as they should be.
int CatchUndoCatch() {
  ProcessState& process = ProcessState::Get();
  process.UndoAll();  // whatever earlier tests of this process caught
  signal(SIGHUP, Marker);
  process.CatchSignals();
  const bool caught =
      HandlerOf(SIGHUP) != Marker && HandlerOf(SIGPIPE) == SIG_IGN && process.WakeHandle() >= 0;
  process.UndoAll();
  const bool undone =
      HandlerOf(SIGHUP) == Marker && HandlerOf(SIGPIPE) == SIG_DFL && process.WakeHandle() < 0;
  process.CatchSignals();
  return caught && undone && HandlerOf(SIGHUP) != Marker ? 0 : 1;
}

// Run in a child process: 0 when sig sets the flag and wakes a poll.
int HangUpOnce(int sig) {
  ProcessState& process = ProcessState::Get();
  process.CatchSignals();
  if (process.HungUp()) return 2;
  kill(getpid(), sig);
  pollfd wake{process.WakeHandle(), POLLIN, 0};
  return process.HungUp() && poll(&wake, 1, 0) == 1 ? 0 : 1;
}

TEST(ProcessState, CaughtSignalsAreUndoneInReverseAndCaughtAgain) {
  EXPECT_EXIT(std::exit(CatchUndoCatch()), ::testing::ExitedWithCode(0), "");
}

// SIGTERM, as a BBS or socat gives up on a door, is a hang-up too.
TEST(ProcessState, HangupAndTermSetTheFlagAndWakeAPoll) {
  EXPECT_EXIT(std::exit(HangUpOnce(SIGHUP)), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(std::exit(HangUpOnce(SIGTERM)), ::testing::ExitedWithCode(0), "");
}

TEST(ProcessState, AFatalSignalGivesTheTerminalBackAndEndsAsTheSignalWould) {
  Pty pty;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ProcessState& process = ProcessState::Get();
    process.CatchSignals();
    process.SetTerminalMode(pty.slave, Raw(pty.slave), TCSANOW, "reset");
    raise(SIGINT);
    _exit(0);  // not reached
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGINT);
  EXPECT_TRUE(pty.Echo());
  EXPECT_EQ(pty.ReadMaster(), "reset");
}

}  // namespace
}  // namespace pewq
