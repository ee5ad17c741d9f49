/*
 * Feeds configuration text and switch lists to ApplyDoorConfig and ParseDoorCommandLine and checks
 * the DoorConfig fields they leave behind. Most cases start from a default DoorConfig, so an
 * expected value proves something only where it differs from the default or from a value set
 * earlier. Texts that must be accepted go through Configured; tests of bad or empty input call
 * ApplyDoorConfig themselves to look at the problem it returns. The last test reads the sample
 * pewq.cfg from the source tree.
 */
#include "door/door_config.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace pewq {
namespace {

// Applies text to a default config and fails the calling test if a problem is reported. EXPECT
// rather than ASSERT, since a function that returns a value cannot use ASSERT; the config comes
// back even after a failure.
DoorConfig Configured(const std::string& text) {
  DoorConfig s;
  std::istringstream in(text);
  std::optional<DoorConfigProblem> problem = ApplyDoorConfig(s, in);
  EXPECT_FALSE(problem) << text;
  return s;
}

TEST(ApplyDoorConfig, ReadsKeywordsInAnyCaseAndSkipsCommentsAndBlankLines) {
  EXPECT_EQ(Configured("bbstype doorsys\n").bbsType, BbsType::kDoorSys);
  EXPECT_EQ(Configured("BBSTYPE Doorsys\r\n").bbsType, BbsType::kDoorSys);
  EXPECT_EQ(Configured("  BBSTYPE   DOOR32  \n").bbsType, BbsType::kDoor32);
  // A ";" in the first or second column makes a comment, so neither WWIV line counts and bbsType
  // keeps its default. QUIET is there because a text without a keyword line would be reported as
  // empty.
  EXPECT_EQ(Configured(";BBSTYPE WWIV\n ;BBSTYPE WWIV\n     \n\nQUIET\n").bbsType, BbsType::kLocal);
  EXPECT_EQ(Configured("BBSTYPE QUICK\n").bbsType, BbsType::kRbbs);
  // The last one wins.
  EXPECT_EQ(Configured("BBSTYPE WWIV\nBBSTYPE 2am\n").bbsType, BbsType::kTwoAm);
  // statusOn starts true, so the OFF line comes first to give the second line something to undo.
  EXPECT_TRUE(Configured("STATUS OFF\nstatus on\n").statusOn);
}

TEST(ApplyDoorConfig, TextValuesKeepCaseAndInnerSpacesAndAreCut) {
  // SYSOPFIRST stands twice: the later line replaces "ann", and its 100 characters are cut to 80.
  // Inner runs of spaces survive because the value is one piece of the line, not words joined
  // again.
  DoorConfig s = Configured(
      "  BBSNAME   The  Holy   Board   \n"
      "sysopfirst ann\n"
      "SYSOPLAST van der Berg\n"
      "COMDEVICE /dev/ttyUSB0\n"
      "LOGFILE /var/log/pewq door.log\n"
      "SYSOPFIRST " +
      std::string(100, 'x') + "\n");
  EXPECT_EQ(s.bbsName, "The  Holy   Board");
  EXPECT_EQ(s.sysopFirstName, std::string(80, 'x'));
  EXPECT_EQ(s.sysopLastName, "van der Berg");
  EXPECT_EQ(s.comDevice, "/dev/ttyUSB0");
  EXPECT_EQ(s.logFile, "/var/log/pewq door.log");
}

TEST(ApplyDoorConfig, NumbersAndSwitches) {
  // "$" marks a hexadecimal number. The UNKNOWN line must pass without a problem, as keywords
  // missing from the table are skipped.
  DoorConfig s = Configured(
      "MAXTIME 30\nFORCECOM 258\nSTATFORE 15\nSTATBACK $1\nLOCKBAUD 38400\n"
      "QUIET\nMONO\nNODIRECT\nCOLOR1\n43LINE\nINTERNAL\nSOUNDBLASTER\nSBINT 5\nSBADDR $240\n"
      "LINK stdio\nTELNET ON\nINACTIVITY 3\nUNKNOWN whatever\n");
  EXPECT_EQ(s.maxTime, 30);
  EXPECT_EQ(s.comPort, 2);  // a byte keeps the low eight bits
  EXPECT_EQ(s.statusFore, 15);
  EXPECT_EQ(s.statusBack, 1);
  EXPECT_EQ(s.lockedBaud, 38400);
  EXPECT_TRUE(s.quietMode);
  // MONO and INTERNAL clear fields that start true; the other bare keywords here set fields that
  // start false.
  EXPECT_FALSE(s.localColor);
  EXPECT_TRUE(s.noDirect && s.color1Mode && s.tallScreen && s.soundBlaster);
  EXPECT_FALSE(s.useFossil);
  EXPECT_EQ(s.sbIrq, 5);
  EXPECT_EQ(s.sbPort, 0x240);
  EXPECT_EQ(s.linkKind, LinkKind::kStdio);
  EXPECT_EQ(s.telnetMode, 1);
  EXPECT_EQ(s.inactivityMinutes, 3);
  // maxTime has 16 bits: 70000 - 65536 = 4464.
  EXPECT_EQ(Configured("MAXTIME 70000\n").maxTime, 4464);
  // Zero is kept as given; a negative number would be raised to it.
  EXPECT_EQ(Configured("INACTIVITY 0\n").inactivityMinutes, 0);
}

TEST(ApplyDoorConfig, ABadValueIsAnInvalidParameterOnItsLine) {
  // The names come in table order, which the hint follows. A new BBS type in the table changes
  // this text too.
  const std::string bbs_types =
      "BBSTYPE takes LOCAL, SYSOP, DOORSYS, DOOR32, QUICK, RBBS, PCB12, PCB14, WWIV, PHOENIX, "
      "WILDCAT, SPITFIRE or 2AM";
  struct Case {
    const char* line;
    std::string hint;  // told to the sysop
  };
  // A keyword without a value fails like a wrong one: its second word is empty and matches no
  // name. The CHARSET hint leaves out UTF-8, which is accepted but not listed.
  const Case cases[] = {
      {"BBSTYPE QBBS", bbs_types},
      {"BBSTYPE", bbs_types},
      {"STATUS maybe", "STATUS takes ON or OFF"},
      {"STATUS", "STATUS takes ON or OFF"},
      {"LINK modem", "LINK takes SERIAL, STDIO or SOCKET"},
      {"TELNET yes", "TELNET takes ON or OFF"},
      {"CHARSET latin1", "CHARSET takes CP437, UTF8 or AUTO"},
      {"CHARSET", "CHARSET takes CP437, UTF8 or AUTO"},
      {"CLEARSCREEN never", "CLEARSCREEN takes ANSI or FF"},
  };
  for (const Case& c : cases) {
    const char* line = c.line;
    DoorConfig s;
    // Lines after the bad one still count: a LOGFILE there takes the report.
    std::istringstream in("; pewq.cfg\r\n" + std::string(line) + "\r\nLOGFILE /tmp/x.log\r\n");
    std::optional<DoorConfigProblem> problem = ApplyDoorConfig(s, in);
    ASSERT_TRUE(problem) << line;
    EXPECT_EQ(problem->kind, DoorConfigProblem::Kind::kInvalidParameter);
    // The comment line above counts too, so the bad line is number 2, not 1.
    EXPECT_EQ(problem->line, 2) << line;
    // The text is the line without its CR LF.
    EXPECT_EQ(problem->text, line);
    EXPECT_EQ(problem->hint, c.hint);
    EXPECT_EQ(s.logFile, "/tmp/x.log");
  }
}

// Comments, lines of spaces and a lone byte-order mark, which is removed before the lines are
// split, do not count as settings.
TEST(ApplyDoorConfig, AFileWithoutAnySettingIsEmpty) {
  for (const char* text : {"", "; a comment\n\n", "   \r\n \r", "\xEF\xBB\xBF"}) {
    DoorConfig s;
    std::istringstream in(text);
    std::optional<DoorConfigProblem> problem = ApplyDoorConfig(s, in);
    ASSERT_TRUE(problem) << ::testing::PrintToString(std::string(text));
    EXPECT_EQ(problem->kind, DoorConfigProblem::Kind::kEmpty);
  }
}

TEST(ApplyDoorConfig, WindowsAndOldMacFilesReadAsWritten) {
  struct Case {
    const char* name;
    std::string text;
  };
  // Each text must give the same three values. The accented letter is the single byte 82 in code
  // page 437 and the pair C3 A9 in UTF-8; without the mark the bytes are taken as they are.
  const Case cases[] = {
      {"LF", "BBSTYPE WWIV\nBBSNAME Caf\x82 Board\nMAXTIME 30\n"},
      {"CR LF", "BBSTYPE WWIV\r\nBBSNAME Caf\x82 Board\r\nMAXTIME 30\r\n"},
      {"CR only", "BBSTYPE WWIV\rBBSNAME Caf\x82 Board\rMAXTIME 30"},
      // A byte-order mark says UTF-8: the name comes into code page 437.
      {"UTF-8 with BOM",
       "\xEF\xBB\xBF"
       "BBSTYPE WWIV\r\nBBSNAME Caf\xC3\xA9 Board\r\nMAXTIME 30\r\n"},
      {"UTF-8 with BOM, CR only",
       "\xEF\xBB\xBF"
       "BBSTYPE WWIV\rBBSNAME Caf\xC3\xA9 Board\rMAXTIME 30\r"},
  };
  for (const Case& c : cases) {
    DoorConfig s = Configured(c.text);
    EXPECT_EQ(s.bbsType, BbsType::kWwiv) << c.name;
    EXPECT_EQ(s.bbsName, "Caf\x82 Board") << c.name;
    EXPECT_EQ(s.maxTime, 30) << c.name;
  }
  // A DOS editor's Ctrl-Z ends the file: what follows it is not read.
  EXPECT_EQ(Configured("BBSTYPE WWIV\r\n\x1a\r\nBBSTYPE LOCAL\r\n").bbsType, BbsType::kWwiv);
  // Paths stay the bytes the file system knows; a name without a code page
  // 437 form gets "?".
  DoorConfig s = Configured(
      "\xEF\xBB\xBF"
      "LOGFILE /var/log/caf\xC3\xA9.log\nSYSOPFIRST \xE6\x9D\x8E\n");
  EXPECT_EQ(s.logFile, "/var/log/caf\xC3\xA9.log");
  // The three bytes are one character, so they give one "?".
  EXPECT_EQ(s.sysopFirstName, "?");
}

TEST(ApplyDoorConfig, CharsetAndClearScreen) {
  struct Case {
    const char* text;
    Charset charset;
    ClearScreenMode clear;
  };
  // The first row shows both defaults; the last repeats each keyword, and the later line wins.
  const Case cases[] = {
      {"BBSTYPE DOOR32\n", Charset::kCp437, ClearScreenMode::kAnsi},
      {"CHARSET utf8\n", Charset::kUtf8, ClearScreenMode::kAnsi},
      {"CHARSET UTF-8\n", Charset::kUtf8, ClearScreenMode::kAnsi},
      {"CHARSET auto\nCLEARSCREEN ff\n", Charset::kAuto, ClearScreenMode::kFormFeed},
      {"CHARSET UTF8\nCHARSET CP437\nCLEARSCREEN FF\nCLEARSCREEN ANSI\n", Charset::kCp437,
       ClearScreenMode::kAnsi},
  };
  for (const Case& c : cases) {
    DoorConfig s = Configured(c.text);
    EXPECT_EQ(s.charset, c.charset) << c.text;
    EXPECT_EQ(s.clearScreen, c.clear) << c.text;
  }
}

TEST(ParseDoorCommandLine, SwitchesInEitherCaseValuesKeepTheirCase) {
  struct Case {
    std::vector<std::string> args;
    RunMode mode;
    std::string dropPath;
  };
  // A missing separator is added to the path: a backslash if it holds backslashes and no slash,
  // otherwise a slash. "x", "/" and "/Q" are passed over: no leading slash, no letter, an unknown
  // letter. Of several mode switches the last one counts.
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
    DoorConfig s;
    // A leftover path must vanish even when no /P is given, as dropPath is cleared before the
    // switches are read.
    s.dropPath = "old";
    EXPECT_EQ(ParseDoorCommandLine(s, c.args), c.mode) << c.args[0];
    EXPECT_EQ(s.dropPath, c.dropPath) << c.args[0];
  }
  DoorConfig s;
  ParseDoorCommandLine(s, {"/N3", "/b115200", "/H7"});
  EXPECT_EQ(s.nodeNumber, 3);
  EXPECT_EQ(s.lockedBaud, 115200u);
  EXPECT_EQ(s.socketHandle, 7);
}

TEST(ParseDoorCommandLine, CharsetSwitchOverridesTheConfiguration) {
  struct Case {
    std::vector<std::string> args;
    Charset charset;
    std::string bad;
  };
  // A bad value is reported as the whole switch in its own case, and does not stop a later good
  // one from applying. A bare /C is bad too, and leaves the charset alone.
  const Case cases[] = {
      {{"/N1"}, Charset::kAuto, ""},     {{"/CUTF8"}, Charset::kUtf8, ""},
      {{"/cutf-8"}, Charset::kUtf8, ""}, {{"/CCP437"}, Charset::kCp437, ""},
      {{"/Cauto"}, Charset::kAuto, ""},  {{"/CLatin1", "/CUTF8"}, Charset::kUtf8, "/CLatin1"},
      {{"/C"}, Charset::kAuto, "/C"},
  };
  for (const Case& c : cases) {
    DoorConfig s;
    // Differs from the default, so the /CCP437 row shows that the switch itself made the change.
    s.charset = Charset::kAuto;  // as pewq.cfg set it
    std::string bad;
    ParseDoorCommandLine(s, c.args, &bad);
    EXPECT_EQ(s.charset, c.charset) << c.args[0];
    EXPECT_EQ(bad, c.bad) << c.args[0];
  }
}

TEST(ApplyDoorConfig, TheSampleConfigurationReadsCleanly) {
  std::ifstream in(std::string(PEWQ_SOURCE_DIR) + "/data/pewq.cfg");
  // Stops here because an unopened stream would read as an empty configuration and hide the real
  // cause.
  ASSERT_TRUE(in.is_open());
  DoorConfig s;
  EXPECT_EQ(ApplyDoorConfig(s, in), std::nullopt);
  // DOOR32 is not the default, so this shows the file was applied; the values below equal the
  // defaults.
  EXPECT_EQ(s.bbsType, BbsType::kDoor32);
  EXPECT_EQ(s.linkKind, LinkKind::kSerial);
  EXPECT_EQ(s.inactivityMinutes, 10);
  EXPECT_EQ(s.charset, Charset::kCp437);
  EXPECT_EQ(s.clearScreen, ClearScreenMode::kAnsi);
}

}  // namespace
}  // namespace pewq
