/*
 * Runs the sysop's chat and shell against a harness whose caller, local keyboard and clock are
 * scripted. Keys are queued before the call, so a chat runs straight through to its ESC or to the
 * loss of the caller, and the bytes sent are then compared raw or as rendered text. The shell test
 * puts a real socket pair and a small script in their place, to show that the line still works
 * after being closed and reopened.
 */
#include "door/sysop_session.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "door/links.h"
#include "door/local_screen.h"
#include "tests/support/harness.h"

namespace pewq {
namespace {

using testing::DoorHarness;
using testing::RenderText;

TEST(SysopChat, EachSideInItsColourAndTheDefaultAfterEsc) {
  DoorHarness h;
  // The caller's keys are taken first, so "hi" and its Enter come out whole before the sysop's
  // "yo", though both are queued at the start.
  h.link->Type("hi\r");
  h.local.Type("yo\b!\x1b");
  SysopChat(h.door);
  h.door.Output().Flush();
  EXPECT_EQ(h.link->Sent(),
            "\r\n\x1b[1;31mChat mode enabled. ESC exits.\r\n\x1b[1;34m"  // 12, then the sysop's 9
            "\x1b[1;33mhi\r\n"                                           // the caller in 14
            "\x1b[1;34myo\b \b!"                                         // backspace rubs out
            "\x1b[0;37m");                                               // ESC: default colour
}

TEST(SysopChat, WordTypedPastColumn76MovesWholeToTheNextLine) {
  DoorHarness h;
  // The 70 letters and the space fill 71 columns and "wrap" brings the count to 75. The second p
  // would land in column 76, so four letters are rubbed out and written again below.
  const std::string first_line = std::string(70, 'x') + " ";
  h.local.Type(first_line + "wrapping\x1b");
  SysopChat(h.door);
  h.door.Output().Flush();
  EXPECT_NE(h.link->Sent().find("wrap\b \b\b \b\b \b\b \b\r\nwrap"), std::string::npos);
  EXPECT_EQ(RenderText(h.link->Sent()),
            "\nChat mode enabled. ESC exits.\n" + std::string(70, 'x') + "\nwrapping");
}

TEST(SysopChat, LineWithoutASpaceBreaksWhereItIs) {
  DoorHarness h;
  // The 76th y finds no space to break at, so nothing is carried down: 75 stay on the first line
  // and 5 follow.
  h.local.Type(std::string(80, 'y') + "\x1b");
  SysopChat(h.door);
  h.door.Output().Flush();
  EXPECT_EQ(RenderText(h.link->Sent()), "\nChat mode enabled. ESC exits.\n" + std::string(75, 'y') +
                                            "\n" + std::string(5, 'y'));
}

TEST(SysopChat, ManyLinesNeverBringTheMorePrompt) {
  DoorHarness h;
  std::string typed;
  // Thirty line ends in one chat would add up if the count were not restarted at each key read.
  for (int i = 0; i < 30; ++i) typed += "line\r";
  h.local.Type(typed + "\x1b");
  SysopChat(h.door);
  h.door.Output().Flush();
  EXPECT_EQ(h.link->Sent().find("<More>"), std::string::npos);
  EXPECT_FALSE(h.local.KeyPending());  // every key went to the chat
}

TEST(SysopChat, CallerCursorKeysAreIgnoredAndEscEndsTheChat) {
  DoorHarness h;
  // The up and right arrows leave no trace in the text. The last ESC has an x right behind it and
  // still ends the chat.
  h.link->Type("a\x1b[Ab\x1b[C\x1bx");
  SysopChat(h.door);
  h.door.Output().Flush();
  EXPECT_EQ(RenderText(h.link->Sent()), "\nChat mode enabled. ESC exits.\nab");
  EXPECT_EQ(h.door.Input().DoorReadKey(), 'x');  // kept for the game's next key read
}

TEST(SysopChat, ALoneEscFromEitherSideEndsItAndTheCallerSeesThatAtOnce) {
  for (bool from_caller : {true, false}) {
    DoorHarness h;
    // The chat is started through the hot key inside DoorReadKey, so the test covers the return to
    // the game's key wait too.
    h.local.Press(kScanAltC);
    if (from_caller) {
      h.link->Type("\x1b");
    } else {
      h.local.Type("\x1b");
    }
    // What the caller has when the door next waits for a key.
    std::string seen;
    // Nothing here calls Flush, so what is seen was delivered by the door itself. The hang-up then
    // ends a wait that would have no other end.
    h.clock.onEndlessWait = [&] {
      seen = h.link->Delivered();
      h.link->HangUp();
    };
    try {
      h.door.Input().DoorReadKey();
      ADD_FAILURE() << "a key came from nowhere";
    } catch (const DoorEnded& ended) {
      EXPECT_EQ(ended.reason, DoorEndReason::kCarrierLost);
    }
    EXPECT_EQ(seen, "\r\n\x1b[1;31mChat mode enabled. ESC exits.\r\n\x1b[1;34m\x1b[0;37m")
        << from_caller;
    // The caller's ESC waited out one escape window, and nothing else did
    // before the game's key wait.
    const std::vector<int> waits =
        from_caller ? std::vector<int>{kEscapeWindowMs, testing::kIdleWaitMs - kEscapeWindowMs}
                    : std::vector<int>{testing::kIdleWaitMs};
    // In the caller's case the two waits add up to kIdleWaitMs: the escape window counts towards
    // the idle time.
    EXPECT_EQ(h.clock.waits, waits);
  }
}

TEST(SysopChat, CallerWhoHangsUpEndsTheRun) {
  DoorHarness h;
  // No ESC is queued, so a normal return from the chat is the failure.
  h.link->Type("bye");
  try {
    SysopChat(h.door);
    ADD_FAILURE() << "chat went on without a caller";
  } catch (const DoorEnded& ended) {
    EXPECT_EQ(ended.reason, DoorEndReason::kCarrierLost);
  }
}

TEST(SysopShell, RunsTheShellAndReopensTheLine) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  // The process id keeps test runs at the same time out of each other's directory.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("pewq_shell_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::filesystem::path script = dir / "shell.sh";
  std::ofstream(script) << "#!/bin/sh\necho ran > '" << (dir / "marker").string() << "'\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  const char* old_shell = std::getenv("SHELL");
  // Copied, because setenv may invalidate the pointer getenv returned.
  const std::string saved = old_shell ? old_shell : "";
  setenv("SHELL", script.c_str(), 1);

  DoorHarness h;
  DoorConfig& s = h.door.Config();
  // The shell closes the link set below and opens a new one from this configuration, so both must
  // name the same socket end.
  s.linkKind = LinkKind::kSocket;
  s.socketHandle = pair[0];
  s.telnetMode = 0;
  h.door.SetLink(MakeStreamLink(pair[0], pair[0], false));
  SysopShell(h.door);
  h.door.Output().DoorWrite("back");
  h.door.Output().Flush();

  if (old_shell) {
    setenv("SHELL", saved.c_str(), 1);
  } else {
    unsetenv("SHELL");
  }
  EXPECT_TRUE(std::filesystem::exists(dir / "marker"));
  EXPECT_EQ(h.local.saves, 1);
  EXPECT_EQ(h.local.restores, 1);
  ASSERT_NE(h.door.Link(), nullptr);
  EXPECT_TRUE(h.door.Link()->Carrier());
  std::string seen;
  char buffer[512];
  pollfd p{pair[1], POLLIN, 0};
  // Reads until the line has been quiet for 100 ms or has ended.
  while (poll(&p, 1, 100) > 0) {
    ssize_t n = read(pair[1], buffer, sizeof buffer);
    if (n <= 0) break;
    seen.append(buffer, static_cast<std::size_t>(n));
  }
  EXPECT_EQ(seen, "\r\nSysop dropping to Dos, please stand-by....\r\nback");
  std::filesystem::remove_all(dir);
  close(pair[1]);
}

}  // namespace
}  // namespace pewq
