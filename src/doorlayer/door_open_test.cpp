#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "doorlayer/door.h"
#include "doorlayer/local_screen.h"
#include "tests/support/harness.h"

namespace pewq {
namespace {

DoorState Configured(const std::string& text) {
  DoorState s;
  std::istringstream in(text);
  std::optional<std::string> error = ApplyDoorConfig(s, in);
  EXPECT_FALSE(error) << text;
  return s;
}

TEST(ApplyDoorConfig, ReadsKeywordsInAnyCaseAndSkipsCommentsAndBlankLines) {
  EXPECT_EQ(Configured("bbstype doorsys\n").bbsType, BbsType::kDoorSys);
  EXPECT_EQ(Configured("BBSTYPE Doorsys\r\n").bbsType, BbsType::kDoorSys);
  EXPECT_EQ(Configured("  BBSTYPE   DOOR32  \n").bbsType, BbsType::kDoor32);
  EXPECT_EQ(Configured(";BBSTYPE WWIV\n ;BBSTYPE WWIV\n     \n\n").bbsType, BbsType::kLocal);
  EXPECT_EQ(Configured("BBSTYPE QUICK\n").bbsType, BbsType::kRbbs);
  // The last one wins.
  EXPECT_EQ(Configured("BBSTYPE WWIV\nBBSTYPE 2am\n").bbsType, BbsType::kTwoAm);
  EXPECT_TRUE(Configured("STATUS OFF\nstatus on\n").statusOn);
}

TEST(ApplyDoorConfig, TextValuesKeepCaseAndInnerSpacesAndAreCut) {
  DoorState s = Configured(
      "  BBSNAME   The  Holy   Board   \n"
      "sysopfirst ann\n"
      "SYSOPLAST van der Berg\n"
      "COMDEVICE /dev/ttyUSB0\n"
      "LOGFILE /var/log/pewq door.log\n"
      "SYSOPFIRST " + std::string(100, 'x') + "\n");
  EXPECT_EQ(s.bbsName, "The  Holy   Board");
  EXPECT_EQ(s.sysopFirstName, std::string(80, 'x'));
  EXPECT_EQ(s.sysopLastName, "van der Berg");
  EXPECT_EQ(s.comDevice, "/dev/ttyUSB0");
  EXPECT_EQ(s.logFile, "/var/log/pewq door.log");
}

TEST(ApplyDoorConfig, NumbersAndSwitches) {
  DoorState s = Configured(
      "MAXTIME 30\nFORCECOM 258\nSTATFORE 15\nSTATBACK $1\nLOCKBAUD 38400\n"
      "QUIET\nMONO\nNODIRECT\nCOLOR1\n43LINE\nINTERNAL\nSOUNDBLASTER\nSBINT 5\nSBADDR $240\n"
      "LINK stdio\nTELNET ON\nINACTIVITY 3\nUNKNOWN whatever\n");
  EXPECT_EQ(s.maxTime, 30);
  EXPECT_EQ(s.comPort, 2);  // a byte keeps the low eight bits
  EXPECT_EQ(s.statusFore, 15);
  EXPECT_EQ(s.statusBack, 1);
  EXPECT_EQ(s.lockedBaud, 38400);
  EXPECT_TRUE(s.quietMode);
  EXPECT_FALSE(s.localColor);
  EXPECT_TRUE(s.noDirect && s.color1Mode && s.tallScreen && s.soundBlaster);
  EXPECT_FALSE(s.useFossil);
  EXPECT_EQ(s.sbIrq, 5);
  EXPECT_EQ(s.sbPort, 0x240);
  EXPECT_EQ(s.linkKind, LinkKind::kStdio);
  EXPECT_EQ(s.telnetMode, 1);
  EXPECT_EQ(s.inactivityMinutes, 3);
  EXPECT_EQ(Configured("MAXTIME 70000\n").maxTime, 4464);
  EXPECT_EQ(Configured("INACTIVITY 0\n").inactivityMinutes, 0);
}

TEST(ApplyDoorConfig, ABadValueIsAnInvalidParameter) {
  for (const char* line : {"BBSTYPE QBBS", "BBSTYPE", "STATUS maybe", "STATUS", "LINK modem",
                           "TELNET yes"}) {
    DoorState s;
    std::istringstream in(std::string(line) + "\n");
    EXPECT_EQ(ApplyDoorConfig(s, in), std::optional<std::string>("Invalid parameter")) << line;
  }
}

TEST(ParseDoorCommandLine, SwitchesInEitherCaseValuesKeepTheirCase) {
  struct Case {
    std::vector<std::string> args;
    RunMode mode;
    std::string dropPath;
  };
  const Case cases[] = {
      {{"/PC:\\BBS"}, RunMode::kNone, "C:\\BBS\\"},
      {{"/pc:\\bbs\\"}, RunMode::kNone, "c:\\bbs\\"},
      {{"/p/home/Bbs/node1"}, RunMode::kNone, "/home/Bbs/node1/"},
      {{"/P/srv/"}, RunMode::kNone, "/srv/"},
      {{"/P"}, RunMode::kNone, ""},
      {{"/L", "/s"}, RunMode::kSysop, ""},
      {{"/m", "x", "/", "/Q"}, RunMode::kMaint, ""},
      {{"/S", "/l"}, RunMode::kLocal, ""},
  };
  for (const Case& c : cases) {
    DoorState s;
    s.dropPath = "old";
    EXPECT_EQ(ParseDoorCommandLine(s, c.args), c.mode) << c.args[0];
    EXPECT_EQ(s.dropPath, c.dropPath) << c.args[0];
  }
  DoorState s;
  ParseDoorCommandLine(s, {"/N3", "/b115200", "/H7"});
  EXPECT_EQ(s.nodeNumber, 3);
  EXPECT_EQ(s.lockedBaud, 115200u);
  EXPECT_EQ(s.socketHandle, 7);
}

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
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("pewq-open-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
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
  EXPECT_NE(h.local.Text().find("ERROR: Configuration file, " + name + ", is missing!"),
            std::string::npos) << h.local.Text();
}

TEST_F(DoorOpenTest, AnInvalidParameterIsFatalWithExitCode0) {
  std::optional<DoorEnded> ended = Open(Config("STATUS sometimes\n"), {"/S"});
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->reason, DoorEndReason::kFatal);
  EXPECT_EQ(ended->exitCode, 0);
  EXPECT_NE(h.local.Text().find("\a\aERROR: Invalid parameter\r\n\a\a"), std::string::npos);
  EXPECT_EQ(h.local.Text().find("Invalid parameter\r\nSTATUS"), std::string::npos);
}

TEST_F(DoorOpenTest, SysopSwitchOverridesBbsTypeAndMaxTimeCapsTheLogon) {
  std::optional<DoorEnded> ended =
      Open(Config("BBSTYPE DOORSYS\nMAXTIME 30\nSYSOPFIRST Ann\nSYSOPLAST Lee\n"), {"/s", "/N2"});
  ASSERT_FALSE(ended);
  const DoorState& s = h.door.State();
  EXPECT_EQ(s.bbsType, BbsType::kSysop);
  EXPECT_TRUE(s.localMode);
  EXPECT_EQ(s.userFirstName + " " + s.userLastName, "ANN LEE");
  EXPECT_EQ(s.timeLimit, 30);
  EXPECT_EQ(s.securityLevel, 255);
  EXPECT_TRUE(s.ansiColor);
  EXPECT_EQ(h.link->Sent(), "");  // local mode: the caller's line is never used
  const std::string local = h.local.Text();
  EXPECT_NE(local.find("\xB3        Sysop Fast Logon       \xB3"), std::string::npos);
  EXPECT_NE(local.find("Assuming user name of : ANN LEE\r\n"), std::string::npos);
  EXPECT_NE(local.find("   Time left: 30\r\n"), std::string::npos);
  EXPECT_NE(local.find("       Local: TRUE\r\n"), std::string::npos);
  EXPECT_NE(local.find(" Node number: 2\r\n Locked Baud: Not Locked\r\n\r\nSoftware....: Sysop\r\n"
                       "Drop file...: n/a\r\n"),
            std::string::npos);
  EXPECT_EQ(h.clock.pauses, std::vector<int>{250});
}

TEST_F(DoorOpenTest, LocalLogonAsksTheNameAndTakesTheSysopsOnAnEmptyAnswer) {
  struct Case {
    const char* typed;
    const char* name;
  };
  for (Case c : {Case{"\r", "ANN LEE"}, Case{"john q public\r", "JOHN QPUBLIC"},
                 Case{"cher\rsmith\r", "CHER SMITH"}}) {
    testing::DoorHarness fresh;
    fresh.local.Type(c.typed);
    try {
      fresh.door.DoorOpen(Config("SYSOPFIRST Ann\nSYSOPLAST Lee\n"), {"3", "/L"});
    } catch (const DoorEnded&) {
      ADD_FAILURE() << c.typed;
    }
    const DoorState& s = fresh.door.State();
    EXPECT_EQ(s.userFirstName + " " + s.userLastName, c.name);
    EXPECT_EQ(s.nodeNumber, 3);
    EXPECT_EQ(s.timeLimit, 120);
    EXPECT_NE(fresh.local.Text().find(
                  "Please enter your name below (or leave blank for Ann Lee):\r\n>"),
              std::string::npos);
  }
}

TEST_F(DoorOpenTest, MaintenanceLogon) {
  ASSERT_FALSE(Open(Config(""), {"/M"}));
  EXPECT_EQ(h.door.State().userFirstName + " " + h.door.State().userLastName, "SYSTEM MAINT");
  EXPECT_TRUE(h.door.State().localMode);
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
    EXPECT_EQ(fresh.local.saves, 1);
    EXPECT_EQ(fresh.local.restores, 1);
  }
}

TEST_F(DoorOpenTest, ARemoteCallerGetsTheColourResetAndTheBanner) {
  std::ofstream(dir_ / "DOOR32.SYS") << "2\r\n5\r\n38400\r\nMystic\r\n3\r\nKim Ortega\r\n"
                                        "Night\r\n100\r\n58\r\n1\r\n4\r\n";
  h.link->Type("x");
  std::optional<DoorEnded> ended =
      Open(Config("BBSTYPE DOOR32\nMAXTIME 45\n"), {"/P" + dir_.string()});
  ASSERT_FALSE(ended);
  const DoorState& s = h.door.State();
  EXPECT_FALSE(s.localMode);
  EXPECT_EQ(s.userFirstName + " " + s.userLastName, "KIM ORTEGA");
  EXPECT_EQ(s.timeLimit, 45);
  const std::string sent = h.link->Sent();
  EXPECT_EQ(sent.substr(0, 14), "\x1b[0;37m\x1b[40m\r\n");
  EXPECT_EQ(testing::RenderText(sent),
            "\nPewDoor 1.1, the pewquest door layer\nfor serial, telnet and stdio callers on Linux");
  EXPECT_EQ(s.lineCount, 5);
  // The caller never sees the local system box.
  EXPECT_EQ(sent.find("Baud rate"), std::string::npos);
}


TEST(ApplyDoorConfig, TheSampleConfigurationReadsCleanly) {
  std::ifstream in(std::string(PEWQ_SOURCE_DIR) + "/data/pewq.cfg");
  ASSERT_TRUE(in.is_open());
  DoorState s;
  EXPECT_EQ(ApplyDoorConfig(s, in), std::nullopt);
  EXPECT_EQ(s.bbsType, BbsType::kDoor32);
  EXPECT_EQ(s.linkKind, LinkKind::kSerial);
  EXPECT_EQ(s.inactivityMinutes, 10);
}

TEST_F(DoorOpenTest, ALineThatCannotBeOpenedGivesTheNoticeAndTheCallerIsGone) {
  testing::FakeClock clock;
  CapturedScreen local;
  Door door(clock, local);
  std::ofstream(dir_ / "DOOR32.SYS") << "1\r\n0\r\n2400\r\nX\r\n1\r\nKim Ortega\r\nK\r\n10\r\n30\r\n1\r\n1\r\n";
  const std::string cfg = Config("BBSTYPE DOOR32\nLINK SERIAL\nCOMDEVICE " + (dir_ / "no-such-tty").string() + "\n");
  try {
    door.DoorOpen(cfg, {"/P" + dir_.string()});
    door.DoorReadKey();
    ADD_FAILURE() << "the door went on without a line";
  } catch (const DoorEnded& ended) {
    EXPECT_EQ(ended.reason, DoorEndReason::kCarrierLost);
    EXPECT_EQ(ended.exitCode, 0);
  }
  EXPECT_NE(local.Text().find("Fossil was not initialized properly! You should change to INTERNAL\r\n"
                              "communications routines.\r\n"),
            std::string::npos);
  EXPECT_EQ(clock.pauses, (std::vector<int>{250, 1000}));
}
}  // namespace
}  // namespace pewq
