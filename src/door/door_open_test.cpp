/*
 * Checks start-up from the configuration file to the banner by running DoorOpen against files
 * written to a temporary folder. Settings and drop files go in on one side; the tests then look at
 * the caller record, the text on a captured local screen, the bytes sent to the caller and the
 * DoorEnded that a failed start throws. Most tests use a harness whose link is already in place,
 * so no real line is opened. Where the opening of the line is itself under test, the Door is built
 * without a link. Tests that loop over cases build a new door for each, since a start leaves its
 * state behind.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "door/door.h"
#include "door/local_screen.h"
#include "tests/support/harness.h"

namespace pewq {
namespace {

// The bar between the names makes an empty last name visible. The second call reuses strings that
// are already filled, so it also proves that old contents are cleared.
TEST(SplitName, FirstWordThenEveryLaterNonSpace) {
  std::string first, last;
  SplitName("JOHN Q PUBLIC", first, last);
  EXPECT_EQ(first + "|" + last, "JOHN|QPUBLIC");
  SplitName("CHER", first, last);
  EXPECT_EQ(first + "|" + last, "CHER|");
}

// DoorOpen from a pewq.cfg in a temporary folder, with a captured local
// screen and the scripted caller's link already in place.
class DoorOpenTest : public ::testing::Test {
 protected:
  // Process number and test name together keep tests that run in parallel out of each other's
  // folder.
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("pewq-open-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // Each call replaces pewq.cfg. The stream is a temporary, closed at the end of its statement, so
  // the text is on disk before DoorOpen reads the path returned here.
  std::string Config(const std::string& text) {
    std::ofstream(dir_ / "pewq.cfg") << text;
    return (dir_ / "pewq.cfg").string();
  }
  // Runs DoorOpen; returns the end if it ended, nothing if it returned.
  std::optional<DoorEnded> Open(const std::string& cfg, const std::vector<std::string>& args) {
    try {
      h.door.DoorOpen(cfg, args);
    } catch (const DoorEnded& ended) {
      return ended;
    }
    return std::nullopt;
  }
  std::filesystem::path dir_;
  testing::DoorHarness h;
};

TEST_F(DoorOpenTest, AMissingConfigurationEndsWithExitCode104) {
  const std::string name = (dir_ / "none.cfg").string();
  std::optional<DoorEnded> ended = Open(name, {});
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->reason, DoorEndReason::kConfigMissing);
  EXPECT_EQ(ended->exitCode, 104);
  // Position 0, not merely found: the detail must begin with the file's name as it was given.
  EXPECT_EQ(ended->detail.find("no " + name + " in "), 0u) << ended->detail;
  EXPECT_NE(h.local.Text().find("ERROR: Configuration file, " + name + ", is missing!"),
            std::string::npos)
      << h.local.Text();
}

// Every start-up failure: the ERROR line on the local screen, a reason for
// standard error and the log, and an exit code of its own.
TEST_F(DoorOpenTest, StartUpFailuresSayWhyAndExitNonZero) {
  // Used by the last two cases, which must get past a valid drop file before their line can fail.
  // Its own handle is -1, so the socket case passes one with /H.
  std::ofstream(dir_ / "DOOR32.SYS")
      << "2\r\n-1\r\n38400\r\nX\r\n1\r\nKim Ortega\r\nK\r\n10\r\n30\r\n1\r\n1\r\n";
  // A pipe end is an open descriptor that is not a socket, so the socket case tests the kind of
  // handle and not just whether it is open.
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  struct Case {
    std::string config;
    std::vector<std::string> args;
    int exitCode;
    std::string local;   // the ERROR line's text
    std::string detail;  // part of the reason given
  };
  const std::string cfg = (dir_ / "pewq.cfg").string();
  // The rows follow the order of start-up: three fail in the settings, two at the drop file and
  // two at the line. An early failure wins over later steps, so "/S" in the first row never
  // reaches the sysop logon.
  const Case cases[] = {
      {"STATUS sometimes\n",
       {"/S"},
       kExitConfig,
       "Invalid parameter",
       cfg + " line 1: \"STATUS sometimes\": invalid value; STATUS takes ON or OFF"},
      {"; nothing but a comment\n",
       {},
       kExitConfig,
       "Configuration file, " + cfg + ", is empty!",
       cfg + " has no settings"},
      {"BBSTYPE DOOR32\n",
       {"/S", "/Clatin1"},
       kExitConfig,
       "Invalid parameter",
       "switch /Clatin1: the character set is CP437, UTF8 or AUTO"},
      {"BBSTYPE DOOR32\n",
       {"/P" + (dir_ / "no-such-folder").string()},
       kExitDropFile,
       "Cannot load DOOR32.SYS",
       "Cannot load DOOR32.SYS: the drop-file folder " + (dir_ / "no-such-folder").string() +
           "/ does not exist"},
      {"BBSTYPE DOORSYS\n",
       {"/P" + dir_.string()},
       kExitDropFile,
       "Cannot load DOOR.SYS",
       "no DOOR.SYS in " + dir_.string() + "/"},
      {"BBSTYPE DOOR32\nLINK SERIAL\nCOMDEVICE " + (dir_ / "no-such-tty").string() + "\n",
       {"/P" + dir_.string()},
       kExitLine,
       "Cannot open " + (dir_ / "no-such-tty").string(),
       "Cannot open " + (dir_ / "no-such-tty").string()},
      {"BBSTYPE DOOR32\nLINK SOCKET\n",
       {"/P" + dir_.string(), "/H" + std::to_string(pipe_fds[0])},
       kExitLine,
       "Handle " + std::to_string(pipe_fds[0]) + " is not an open socket.",
       "is not an open socket"},
  };
  for (const Case& c : cases) {
    testing::FakeClock clock;
    CapturedScreen local;
    Door door(clock, local);  // no line yet: DoorOpen opens it
    std::optional<DoorEnded> ended;
    try {
      door.DoorOpen(Config(c.config), c.args);
    } catch (const DoorEnded& e) {
      ended = e;
    }
    ASSERT_TRUE(ended) << c.config;
    EXPECT_EQ(ended->reason, DoorEndReason::kFatal) << c.config;
    EXPECT_EQ(ended->exitCode, c.exitCode) << c.config;
    EXPECT_NE(ended->detail.find(c.detail), std::string::npos) << ended->detail;
    // The two bell characters are part of the match, so the error must sound as well as show.
    EXPECT_NE(local.Text().find("\a\aERROR: " + c.local), std::string::npos) << local.Text();
    // The offending line itself is not shown on the local screen.
    EXPECT_EQ(local.Text().find("STATUS sometimes"), std::string::npos);
  }
  close(pipe_fds[0]);
  close(pipe_fds[1]);
}

// The lower-case "/s" must work as "/S" does and win over BBSTYPE DOORSYS. The fast logon grants
// 120, and MAXTIME 30 cuts that to 30.
TEST_F(DoorOpenTest, SysopSwitchOverridesBbsTypeAndMaxTimeCapsTheLogon) {
  std::optional<DoorEnded> ended =
      Open(Config("BBSTYPE DOORSYS\nMAXTIME 30\nSYSOPFIRST Ann\nSYSOPLAST Lee\n"), {"/s", "/N2"});
  ASSERT_FALSE(ended);
  const DoorCaller& s = h.door.Caller();
  EXPECT_EQ(h.door.Config().bbsType, BbsType::kSysop);
  EXPECT_TRUE(s.localMode);
  EXPECT_EQ(s.userFirstName + " " + s.userLastName, "ANN LEE");
  EXPECT_EQ(s.timeLimit, 30);
  EXPECT_EQ(s.securityLevel, 255);
  EXPECT_TRUE(s.ansiColor);
  EXPECT_EQ(h.link->Sent(), "");  // local mode: the caller's line is never used
  const std::string local = h.local.Text();
  EXPECT_NE(local.find("\xB3        Sysop Fast Logon       \xB3"), std::string::npos);
  EXPECT_NE(local.find("Assuming user name of : ANN LEE\r\n"), std::string::npos);
  // The box shows the capped value, so the limit has to be applied before the system information
  // is written.
  EXPECT_NE(local.find("   Time left: 30\r\n"), std::string::npos);
  EXPECT_NE(local.find("       Local: TRUE\r\n"), std::string::npos);
  EXPECT_NE(local.find(" Node number: 2\r\n Locked Baud: Not Locked\r\n\r\nSoftware....: Sysop\r\n"
                       "Drop file...: n/a\r\n"),
            std::string::npos);
  // The whole list is compared: this path asks for one pause of 250 ms and no other.
  EXPECT_EQ(h.clock.pauses, std::vector<int>{250});
}

TEST_F(DoorOpenTest, LocalLogonAsksTheNameAndTakesTheSysopsOnAnEmptyAnswer) {
  struct Case {
    const char* typed;
    const char* name;
  };
  // Three ways through the prompt: an empty answer takes the sysop's name, several words are split
  // with inner spaces dropped, and a single word brings the question for the last name, answered
  // by "smith".
  for (Case c : {Case{"\r", "ANN LEE"}, Case{"john q public\r", "JOHN QPUBLIC"},
                 Case{"cher\rsmith\r", "CHER SMITH"}}) {
    testing::DoorHarness fresh;
    fresh.local.Type(c.typed);
    try {
      fresh.door.DoorOpen(Config("SYSOPFIRST Ann\nSYSOPLAST Lee\n"), {"3", "/L"});
    } catch (const DoorEnded&) {
      // An unexpected end is recorded as a failure of this case, and the loop goes on to the next.
      ADD_FAILURE() << c.typed;
    }
    const DoorCaller& s = fresh.door.Caller();
    EXPECT_EQ(s.userFirstName + " " + s.userLastName, c.name);
    // The node comes from the bare "3" in front of the switch.
    EXPECT_EQ(fresh.door.Config().nodeNumber, 3);
    EXPECT_EQ(s.timeLimit, 120);
    // The prompt shows the sysop's name as the file spells it; only the stored name is in
    // capitals.
    EXPECT_NE(
        fresh.local.Text().find("Please enter your name below (or leave blank for Ann Lee):\r\n>"),
        std::string::npos);
  }
}

// Keys typed ahead of the name's prompt are echoed in one write, as the
// game's input is, not a write each.
TEST(LocalLogon, EchoesTypedAheadKeysAtOnce) {
  // LocalLogon is called directly, without DoorOpen. It then sees no arguments and needs no
  // configuration file, and no other start-up output disturbs the count of flushes.
  testing::DoorHarness h;
  h.local.Type("Caller 1\r");
  // Flushes made while the harness was set up are subtracted, so only the logon's own are counted.
  const int before = h.local.flushes;
  h.door.LocalLogon();
  EXPECT_EQ(h.local.flushes - before, 1);  // the prompt's, before the first key
  EXPECT_NE(h.local.Text().find(">Caller 1\r\n"), std::string::npos) << h.local.Text();
  EXPECT_EQ(h.door.Caller().userFirstName + "|" + h.door.Caller().userLastName, "CALLER|1");
}

// No DOOR.SYS is written for this test: "/M" replaces the configured type, so the logon must
// succeed without one.
TEST_F(DoorOpenTest, MaintenanceLogon) {
  ASSERT_FALSE(Open(Config("BBSTYPE DOORSYS\n"), {"/M"}));
  EXPECT_EQ(h.door.Caller().userFirstName + " " + h.door.Caller().userLastName, "SYSTEM MAINT");
  EXPECT_TRUE(h.door.Caller().localMode);
}

TEST_F(DoorOpenTest, QuestionMarkShowsTheHelpAndEndsWithoutADropFile) {
  for (const char* first : {"?", "/?"}) {
    testing::DoorHarness fresh;
    std::optional<DoorEnded> ended;
    try {
      fresh.door.DoorOpen(Config("BBSTYPE DOORSYS\n"), {first});
    } catch (const DoorEnded& e) {
      ended = e;
    }
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->reason, DoorEndReason::kHelp);
    EXPECT_EQ(ended->exitCode, 0);
    const std::string local = fresh.local.Text();
    EXPECT_NE(local.find("Door Layer Hot-Key Help Info"), std::string::npos);
    EXPECT_NE(local.find("ALT-C:  Forced Chat\r\n"), std::string::npos);
    EXPECT_NE(local.find("- Any key to continue -"), std::string::npos);
    EXPECT_EQ(local.find("Opening"), std::string::npos);
    // Equal counts show that the help gives the local screen back before the run ends.
    EXPECT_EQ(fresh.local.saves, 1);
    EXPECT_EQ(fresh.local.restores, 1);
  }
}

// The drop file allows 58 minutes and MAXTIME 45 lowers that to 45. The handle it names is not
// opened, because the harness already supplies the link.
TEST_F(DoorOpenTest, ARemoteCallerGetsTheColourResetAndTheBanner) {
  std::ofstream(dir_ / "DOOR32.SYS") << "2\r\n5\r\n38400\r\nMystic\r\n3\r\nKim Ortega\r\n"
                                        "Night\r\n100\r\n58\r\n1\r\n4\r\n";
  h.link->Type("x");
  std::optional<DoorEnded> ended =
      Open(Config("BBSTYPE DOOR32\nMAXTIME 45\n"), {"/P" + dir_.string()});
  ASSERT_FALSE(ended);
  const DoorCaller& s = h.door.Caller();
  EXPECT_FALSE(s.localMode);
  EXPECT_EQ(s.userFirstName + " " + s.userLastName, "KIM ORTEGA");
  EXPECT_EQ(s.timeLimit, 45);
  const std::string sent = h.link->Sent();
  // Fourteen bytes: seven for the colour reset, five for the black background and two for the
  // first line end. Nothing may be sent ahead of them.
  EXPECT_EQ(sent.substr(0, 14), "\x1b[0;37m\x1b[40m\r\n");
  EXPECT_EQ(
      testing::RenderText(sent),
      "\nPewDoor 1.1, the pewquest door layer\nfor serial, telnet and stdio callers on Linux");
  // The count starts at 1 and the banner has four lines, two of them blank.
  EXPECT_EQ(h.door.Console().lineCount, 5);
  // The caller never sees the local system box.
  EXPECT_EQ(sent.find("Baud rate"), std::string::npos);
}

TEST_F(DoorOpenTest, UnicodeCallers) {
  std::ofstream(dir_ / "DOOR32.SYS") << "2\r\n5\r\n115200\r\nENiGMA\r\n3\r\nKim Ortega\r\n"
                                        "Night\r\n100\r\n58\r\n1\r\n4\r\n";
  // Return to column 1, one box-drawing character as three UTF-8 bytes, then a request for the
  // cursor position. The column reported tells how many characters the terminal made of the bytes.
  const std::string probe = "\r\xE2\x95\x90\x1b[6n";
  // Back to column 1 and clear to the end of the line, so the test character does not stay on the
  // caller's screen.
  const std::string erase = "\r\x1b[K";
  struct Case {
    std::string config;
    std::vector<std::string> args;
    std::string answer;  // what the caller's terminal sends first
    bool utf8;
    std::string asked;  // sent before the banner
  };
  // Column 2 in the answer means the cursor moved by one, so the terminal reads UTF-8. Column 4
  // means three separate characters, so code page 437. The "/C" rows show the switch winning over
  // CHARSET in the file, and fixed sets must send no question.
  const Case cases[] = {
      {"CHARSET CP437\n", {}, "", false, ""},
      {"CHARSET UTF8\n", {}, "", true, ""},
      {"CHARSET CP437\n", {"/CUTF8"}, "", true, ""},
      // AUTO: a UTF-8 terminal counts the three bytes as one column.
      {"CHARSET AUTO\n", {}, "\x1b[24;2R", true, probe + erase},
      {"CHARSET AUTO\n", {}, "\x1b[24;4R", false, probe + erase},
      {"CHARSET CP437\n", {"/CAUTO"}, "\x1b[1;2R", true, probe + erase},
  };
  for (const Case& c : cases) {
    testing::DoorHarness fresh;
    fresh.link->Type(c.answer);
    // Queued behind the terminal's answer. The probe may consume the answer but has to leave this
    // key for the game.
    fresh.link->Type("k");
    try {
      std::vector<std::string> args = c.args;
      args.push_back("/P" + dir_.string());
      fresh.door.DoorOpen(Config("BBSTYPE DOOR32\n" + c.config), args);
    } catch (const DoorEnded&) {
      ADD_FAILURE() << c.config;
    }
    // This rate does not fit in 16 bits, so a narrower field would fail here.
    EXPECT_EQ(fresh.door.Caller().baudRate, 115200u);
    EXPECT_EQ(fresh.door.Caller().utf8Caller, c.utf8) << c.config;
    // Taking the bytes also empties the record, so the check after DoorWrite sees only what that
    // call sent.
    const std::string sent = fresh.link->TakeSent();
    // Everything before the first colour reset is what was sent ahead of the banner: the question
    // and its erasure, or nothing.
    EXPECT_EQ(sent.substr(0, sent.find("\x1b[0;37m")), c.asked) << c.config;
    // The title's line drawing: one character in either set.
    fresh.door.Output().DoorWrite("\xCD\xCD");
    // Byte CD in code page 437 is the double horizontal line, U+2550, which UTF-8 writes as E2 95
    // 90. Two such bytes therefore become six for a UTF-8 caller and pass unchanged for the
    // others.
    EXPECT_EQ(fresh.link->TakeSent(), c.utf8 ? "\xE2\x95\x90\xE2\x95\x90" : "\xCD\xCD") << c.config;
    EXPECT_EQ(fresh.door.Input().DoorReadKey(), 'k')
        << c.config;  // the caller's key is not lost to the question
  }
}

TEST_F(DoorOpenTest, AutoTakesCodePage437FromASilentTerminalAndAsksNoPlainOne) {
  // A terminal that never answers: its link has the caller but no input.
  class SilentLink : public CallerLink {
   public:
    void Send(std::string_view bytes) override { sent += bytes; }
    bool ByteAvailable() override { return false; }
    uint8_t Receive() override { return 0; }
    // The carrier stays up, so the probe has to end by its own time limit and not because the
    // caller is gone.
    bool Carrier() override { return true; }
    void Drain() override {}
    void Discard() override {}
    void Close() override {}
    void ReadAvailable() override {}
    std::string sent;
  };
  // The plain terminal first: whatever else the logon waits is the same for
  // both, and the probe adds its second on top.
  int64_t logon_ms = -1;
  // The order counts: the pass with "0" sets logon_ms, and the pass with "1" compares against it.
  for (const char* emulation : {"0", "1"}) {
    std::string drop = "2\r\n5\r\n38400\r\nX\r\n3\r\nKim Ortega\r\nN\r\n100\r\n58\r\n";
    std::ofstream(dir_ / "DOOR32.SYS") << drop << emulation << "\r\n4\r\n";
    testing::FakeClock clock;
    CapturedScreen local;
    // The door owns the link. The bare pointer is kept only to read what was sent and is valid as
    // long as door lives, to the end of this pass.
    auto* link = new SilentLink;
    Door door(clock, local, std::unique_ptr<CallerLink>(link));
    door.DoorOpen(Config("BBSTYPE DOOR32\nCHARSET AUTO\n"), {"/P" + dir_.string()});
    EXPECT_FALSE(door.Caller().utf8Caller);
    if (std::string(emulation) == "1") {
      // The fake clock's own count is compared, so the check is exact: one second more than the
      // plain logon took.
      EXPECT_EQ(clock.steady, logon_ms + 1000);  // a second, then code page 437
      // The question comes first and is erased even though no answer arrived.
      EXPECT_EQ(link->sent.find("\r\xE2\x95\x90\x1b[6n\r\x1b[K"), 0u);
    } else {
      logon_ms = clock.steady;  // a plain terminal would show the question as garbage
      EXPECT_EQ(link->sent.find("\x1b[6n"), std::string::npos);
    }
  }
}
}  // namespace
}  // namespace pewq
