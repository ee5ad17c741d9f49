#include "door/door.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <sstream>

#include "door/local_screen.h"
#include "tests/support/harness.h"

namespace pewq {
namespace {

using testing::DoorHarness;
using testing::RenderText;

template <typename F>
DoorEndReason EndOf(F&& body) {
  try {
    body();
  } catch (const DoorEnded& ended) {
    return ended.reason;
  }
  return DoorEndReason::kClosed;
}

TEST(DoorSetColor, SendsTheTableSequenceEveryTime) {
  struct Case {
    int n;
    const char* sent;
  };
  const Case cases[] = {
      {0, "\x1b[0;30m"},
      {4, "\x1b[0;31m"},
      {7, "\x1b[0;37m"},
      {8, "\x1b[1;30m"},
      {12, "\x1b[1;31m"},
      {14, "\x1b[1;33m"},
      {15, "\x1b[1;37m"},
      // 16 and above: blinking with the low four bits.
      {28, "\x1b[5;1;31m"},
      {140, "\x1b[5;1;31m"},
      {20, "\x1b[0;5;31m"},
  };
  for (const Case& c : cases) {
    DoorHarness h;
    h.door.Output().DoorSetColor(c.n);
    EXPECT_EQ(h.link->TakeSent(), c.sent) << c.n;
  }
  DoorHarness h;
  h.door.Output().DoorSetColor(7);
  h.door.Output().DoorSetColor(7);
  EXPECT_EQ(h.link->Sent(), "\x1b[0;37m\x1b[0;37m");
}

TEST(DoorSetColor, TheFirstSteadyColourAfterABlinkingOneStopsTheBlinking) {
  struct Case {
    std::vector<int> colours;
    const char* sent;
  };
  const Case cases[] = {
      // After a blinking colour a bright one resets first; a dark one resets anyway.
      {{28, 12}, "\x1b[5;1;31m\x1b[0;1;31m"},
      {{140, 14, 12}, "\x1b[5;1;31m\x1b[0;1;33m\x1b[1;31m"},
      {{28, 7, 12}, "\x1b[5;1;31m\x1b[0;37m\x1b[1;31m"},
      {{20, 15}, "\x1b[0;5;31m\x1b[0;1;37m"},
      {{28, 140, 12}, "\x1b[5;1;31m\x1b[5;1;31m\x1b[0;1;31m"},
      // Without a blinking colour before, the bytes are the table's.
      {{12, 14, 7, 12}, "\x1b[1;31m\x1b[1;33m\x1b[0;37m\x1b[1;31m"},
  };
  for (const Case& c : cases) {
    DoorHarness h;
    for (int n : c.colours) h.door.Output().DoorSetColor(n);
    EXPECT_EQ(h.link->Sent(), c.sent) << ::testing::PrintToString(c.colours);
  }
}

TEST(DoorClearScreen, AnAnsiCallerGetsTheFormFeedAndTheAnsiClear) {
  struct Case {
    bool ansi;
    ClearScreenMode mode;
    bool local;
    const char* sent;
  };
  const Case cases[] = {
      {true, ClearScreenMode::kAnsi, false, "\f\x1b[2J\x1b[H"},
      {true, ClearScreenMode::kFormFeed, false, "\f"},  // CLEARSCREEN FF
      {false, ClearScreenMode::kAnsi, false, "\f"},     // a plain terminal knows no ESC
      {true, ClearScreenMode::kAnsi, true, ""},
  };
  for (const Case& c : cases) {
    DoorHarness h;
    h.door.Caller().ansiColor = c.ansi;
    h.door.Config().clearScreen = c.mode;
    h.door.Caller().localMode = c.local;
    h.door.Output().DoorClearScreen();
    EXPECT_EQ(h.link->Sent(), c.sent);
    EXPECT_EQ(h.local.clears, 1);
  }
}

TEST(DoorSetColor, WithoutAnsiSendsAndChangesNothingButCursorAndClearStillGo) {
  DoorHarness h;
  h.door.Caller().ansiColor = false;
  h.local.fore = 3;
  h.door.Output().DoorSetColor(12);
  EXPECT_EQ(h.local.fore, 3);
  h.door.Output().DoorGotoXY(5, 10);
  h.door.Output().DoorClearScreen();
  EXPECT_EQ(h.link->Sent(), "\x1b[10;5f\f");
}

TEST(DoorWriteLn, PagesAfterTwentyThreeLinesAndAKeyReadRestartsTheCount) {
  DoorHarness h;
  h.link->Type("xy");
  h.door.Output().DoorClearScreen();
  for (int i = 0; i < 22; ++i) h.door.Output().DoorWriteLn("line");
  h.door.Output().DoorWrite("a\r\n");
  h.door.Output().DoorOutput() << "b" << std::endl;
  EXPECT_EQ(h.link->TakeSent().find("<More>"), std::string::npos);
  h.door.Output().DoorWriteLn("23rd");
  EXPECT_EQ(h.link->TakeSent(), "23rd\r\n<More>\b\b\b\b\b\b");
  // A key read in between restarts the count.
  for (int i = 0; i < 10; ++i) h.door.Output().DoorWriteLn("more");
  EXPECT_EQ(h.door.Input().DoorReadKey(), 'y');
  for (int i = 0; i < 22; ++i) h.door.Output().DoorWriteLn("again");
  EXPECT_EQ(h.link->TakeSent().find("<More>"), std::string::npos);
  // The 23rd waits for a key; none is left, so the caller is gone.
  EXPECT_EQ(EndOf([&] { h.door.Output().DoorWriteLn("last"); }), DoorEndReason::kCarrierLost);
  EXPECT_EQ(h.link->TakeSent(), "last\r\n<More>");
  EXPECT_NE(h.local.Text().find("Carrier Dropped, returning to BBS."), std::string::npos);
}

TEST(DoorOutput, WritesThroughDoorWriteWithCrLfAndCountsNoLines) {
  DoorHarness h;
  h.door.Output().DoorOutput() << "n=" << 42 << '\n' << std::setw(4) << 7 << std::endl;
  EXPECT_EQ(h.link->Sent(), "n=42\r\n   7\r\n");
  EXPECT_EQ(h.local.Text(), "n=42\r\n   7\r\n");
  EXPECT_EQ(h.door.Console().lineCount, 1);
}

TEST(DoorOutputBuffer, AFullScreenLeavesInAHandfulOfSends) {
  DoorHarness h;
  h.door.Output().DoorClearScreen();
  h.door.Files().SetPaging(false);
  for (int row = 0; row < 24; ++row) {
    h.door.Output().DoorSetColor(row % 16);
    h.door.Output().DoorWriteLn(std::string(78, 'x'));
  }
  EXPECT_EQ(h.link->SendCalls(), 1);  // the clear screen
  h.link->Type("k");
  h.door.Input().DoorReadKey();
  EXPECT_LE(h.link->SendCalls(), 3);
  EXPECT_EQ(RenderText(h.link->Sent()).substr(0, 78), std::string(78, 'x'));
}

TEST(DoorReadKey, DecodesTheCallersCursorKeysAndALoneEsc) {
  struct Case {
    const char* typed;
    std::vector<int> keys;
  };
  const Case cases[] = {
      {"\x1b[A", {5}},
      {"\x1b[B", {24}},
      {"\x1b[C", {4}},
      {"\x1b[D", {19}},
      {"\x1b", {27}},
      {"\x1bx", {27, 'x'}},
      {"\x1b[1A", {5}},
      {"\x1b[Zq", {'q'}},
      {"a\x01\x0e"
       "b",
       {'a', 'b'}},
  };
  for (const Case& c : cases) {
    DoorHarness h;
    h.link->Type(c.typed);
    std::vector<int> got;
    EndOf([&] {
      for (;;) got.push_back(h.door.Input().DoorReadKey());
    });
    EXPECT_EQ(got, c.keys) << ::testing::PrintToString(std::string(c.typed));
  }
}

TEST(DoorReadKey, KeysTypedAheadCostNoWaitAndALoneEscOneWindow) {
  DoorHarness h;
  const std::string paste(257, 'p');
  h.link->Type(paste);
  for (char c : paste) EXPECT_EQ(h.door.Input().DoorReadKey(), c);
  EXPECT_TRUE(h.clock.waits.empty());
  h.link->Type("\x1b");
  EXPECT_EQ(h.door.Input().DoorReadKey(), 27);
  EXPECT_EQ(h.clock.waits, std::vector<int>{kEscapeWindowMs});
}

TEST(DoorReadLine, EditsEchoesAndStacks) {
  DoorHarness h;
  h.link->Type(
      "\b"
      "ab\bc\x1b\tz\r");
  EXPECT_EQ(h.door.Input().DoorReadLine(), "acz");
  // Backspace on the empty line sends nothing; ESC and the byte it holds
  // (Alt-Tab) are a key, no text.
  EXPECT_EQ(h.link->TakeSent(), "ab\b \bcz\r\n");
  EXPECT_EQ(h.door.Console().lineCount, 2);

  h.link->Type("12;34\r");
  EXPECT_EQ(h.door.Input().DoorReadInt(), 12);
  EXPECT_EQ(h.link->TakeSent(), "12;34\r\n");
  // The stacked answer is shown as if typed, without waiting for a key.
  h.link->DropCarrierAfter(0);
  EXPECT_EQ(h.door.Input().DoorReadInt(), 34);
  EXPECT_EQ(h.link->TakeSent(), "34\r\n");
  EXPECT_EQ(h.door.Console().stackBuffer, "");
}

// Enter as ssh -T and raw TCP clients send it (LF alone) ends a line as CR
// does; the LF of a CR LF is no second, empty line.
TEST(DoorReadLine, ALoneLfEndsALineAndCrLfIsOneEnd) {
  DoorHarness h;
  h.link->Type("Sister Emma\nBrother Bob\r\n7\r\n");
  EXPECT_EQ(h.door.Input().DoorReadLine(), "Sister Emma");
  EXPECT_EQ(h.door.Input().DoorReadLine(), "Brother Bob");
  EXPECT_EQ(h.door.Input().DoorReadInt(), 7);
  EXPECT_EQ(h.link->Sent(), "Sister Emma\r\nBrother Bob\r\n7\r\n");
}

// Arrow, Home, Delete and function keys typed at a text prompt add nothing
// to the text, whether a key's bytes arrive together or one at a time.
TEST(DoorReadLine, KeysThatAreNoTextAddNothing) {
  DoorHarness h;
  h.link->Type("Sister\x1b[A Emma\x1b[3~\x1bOP\x1b[15~\x1b[1;5D\r");
  EXPECT_EQ(h.door.Input().DoorReadLine(), "Sister Emma");
  EXPECT_EQ(h.link->TakeSent(), "Sister Emma\r\n");

  // A line that delivers a byte at a time: each Esc stands alone past the
  // escape window, and the rest of its key comes later.
  std::deque<std::string> later = {"[3~B\x1b", "[H\x1bO", "Sx\r"};
  h.clock.onWait = [&](int timeout) {
    if (timeout == kEscapeWindowMs || later.empty()) return false;
    h.link->Type(later.front());
    later.pop_front();
    return true;
  };
  h.link->Type("A\x1b");
  EXPECT_EQ(h.door.Input().DoorReadLine(), "ABx");
  EXPECT_EQ(h.link->TakeSent(), "ABx\r\n");
}

TEST(DoorReadLine, DelErasesLikeBackspaceFromEitherSide) {
  // Caller: DEL on the empty line sends nothing, then erases like BS; other
  // high bytes still arrive as ".".
  DoorHarness h;
  h.link->Type(
      "\x7f"
      "ab\x7f"
      "c\xff\r");
  EXPECT_EQ(h.door.Input().DoorReadLine(), "ac.");
  EXPECT_EQ(h.link->TakeSent(), "ab\b \bc.\r\n");
  // The sysop's keyboard, in local mode.
  h.door.Caller().localMode = true;
  h.local.TakeText();
  h.local.Type(
      "xy\x7f\x7f"
      "z\r");
  EXPECT_EQ(h.door.Input().DoorReadLine(), "z");
  EXPECT_EQ(h.local.Text(), "xy\b \b\b \bz\r\n");
}

TEST(DoorReadLine, ControlBytesAreStoredAsDots) {
  // NUL and TAB too: a handle or church name would carry them raw into the
  // bulletin and onto other callers' screens.
  std::string typed;
  for (int b = 0; b < 32; ++b) {
    // Not BS, LF and Enter, nor Esc (a key, no text), nor Ctrl-A and
    // Ctrl-N, which no key read returns.
    if (b != 8 && b != 10 && b != 13 && b != 27 && b != 1 && b != 14)
      typed.push_back(static_cast<char>(b));
  }
  typed += "ok\x80\xFE\r";
  DoorHarness h;
  h.link->Type(typed);
  const std::string line = h.door.Input().DoorReadLine();
  EXPECT_EQ(line, std::string(26, '.') + "ok..");
  EXPECT_EQ(h.link->Sent(), line + "\r\n");
}

TEST(DoorReadLine, AUtf8CallersCharacterCountsOnceAndKeepsItsCodePage437Byte) {
  DoorHarness h;
  h.door.Caller().utf8Caller = true;
  h.door.SetLink(h.door.TakeLink());  // as DoorOpen wraps it
  h.link->Type("Jos\xC3\xA9 \xE6\x9D\x8E\t\xF0\x9F\x98\x80\xC3\r");
  EXPECT_EQ(h.door.Input().DoorReadLine(), "Jos\x82 ....");
  EXPECT_EQ(h.link->TakeSent(), "Jos\xC3\xA9 ....\r\n");
  // 300 two-byte characters: 255 of them are kept.
  std::string many;
  for (int i = 0; i < 300; ++i) many += "\xC3\xA9";
  h.link->Type(many + "\r");
  EXPECT_EQ(h.door.Input().DoorReadLine(), std::string(255, '\x82'));
}

TEST(DoorReadLine, KeepsAtMost255CharactersButEchoesEveryKey) {
  DoorHarness h;
  h.link->Type(std::string(300, 'a') + "\r");
  EXPECT_EQ(h.door.Input().DoorReadLine(), std::string(255, 'a'));
  EXPECT_EQ(h.link->Sent(), std::string(300, 'a') + "\r\n");
}

TEST(DoorReadInt, ConvertsAsTheDoorKitDid) {
  struct Case {
    const char* typed;
    int16_t value;
  };
  const Case cases[] = {
      {"", 0},         {"abc", 0},        {"7x", 0},          {"$1F", 31},   {" -5", -5},
      {"70000", 4464}, {"40000", -25536}, {"+12", 12},        {"12 ", 0},    {"-", 0},
      {"$", 0},        {"4294967296", 0}, {"-2147483648", 0}, {"$FFFF", -1}, {"007", 7},
  };
  for (const Case& c : cases) {
    DoorHarness h;
    h.link->Type(std::string(c.typed) + "\r");
    EXPECT_EQ(h.door.Input().DoorReadInt(), c.value) << '"' << c.typed << '"';
  }
  EXPECT_EQ(ParseDoorNumber("-2147483648"), INT32_MIN);
  EXPECT_EQ(ParseDoorNumber("2147483648"), 0);
}

class ShowFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("pewq-show-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Write(const std::string& name, int lines) {
    std::ofstream out(dir_ / name, std::ios::binary);
    for (int i = 1; i <= lines; ++i) out << "\x1b[1;33mline " << i << "\r\n";
    return (dir_ / name).string();
  }
  std::filesystem::path dir_;
};

TEST_F(ShowFileTest, AsksAfterTwentyThreeLinesAndHonoursTheAnswer) {
  const std::string file = Write("long.ans", 30);
  struct Case {
    const char* answer;
    int lastLineShown;
  };
  for (Case c : {Case{"N", 30}, Case{"s", 23}, Case{" ", 30}}) {
    DoorHarness h;
    h.link->TypeAfter("Non-stop ? ", c.answer);
    EndOf([&] { h.door.Files().DoorShowFile(file); });
    std::string sent = h.link->Sent();
    EXPECT_NE(sent.find("line 23\r\nContinue,Stop,Non-stop ? " + std::string(26, '\b')),
              std::string::npos)
        << c.answer;
    EXPECT_NE(sent.find("line " + std::to_string(c.lastLineShown) + "\r\n"), std::string::npos);
    EXPECT_EQ(sent.find("line " + std::to_string(c.lastLineShown + 1) + "\r\n"), std::string::npos);
  }
}

TEST_F(ShowFileTest, EndsWithTheDefaultColourAndKeepsTheFlags) {
  const std::string file = Write("short.ans", 3);
  DoorHarness h;
  h.door.Files().SetPaging(true);
  h.door.Files().DoorShowFile(file);
  const std::string sent = h.link->Sent();
  EXPECT_EQ(sent.substr(sent.size() - 7), "\x1b[0;37m");
  EXPECT_TRUE(h.door.Console().pagingOn);
  EXPECT_FALSE(h.door.Console().localAnsi);
  // The local side got the file's bytes too, escape sequences included.
  EXPECT_NE(h.local.Text().find("\x1b[1;33mline 3\r\n"), std::string::npos);
}

TEST_F(ShowFileTest, CtrlCOrCtrlKFromEitherSideAbortsWithoutTheColour) {
  const std::string file = Write("abort.ans", 30);
  for (int side = 0; side < 2; ++side) {
    for (char key : {'\x03', '\x0b'}) {
      DoorHarness h;
      if (side == 0) {
        h.link->Type(std::string(1, key));
      } else {
        h.local.Type(std::string(1, key));
      }
      h.link->Type("x");  // keeps the carrier up
      h.door.Files().DoorShowFile(file);
      EXPECT_TRUE(h.link->Discarded());
      EXPECT_EQ(h.link->Sent(), "\r\n") << side << int(key);
    }
  }
}

TEST_F(ShowFileTest, CtrlSPausesUntilTheNextKey) {
  const std::string file = Write("pause.ans", 2);
  DoorHarness h;
  h.link->Type(
      "\x13"
      "a");
  h.door.Files().DoorShowFile(file);
  EXPECT_NE(h.link->Sent().find("line 2"), std::string::npos);
  // The key that ends the pause is the one acted on: Ctrl-K right after
  // Ctrl-S ends the showing before another byte is written.
  DoorHarness k;
  k.link->Type(
      "\x13\x0b"
      "x");
  k.door.Files().DoorShowFile(file);
  EXPECT_EQ(k.local.Text(), "\r\n");
}

TEST_F(ShowFileTest, PicksTheVariantOfTheGraphicsLevelAndFindsAnyCase) {
  Write("TITLE.ASC", 1);
  Write("title.ans", 2);
  DoorHarness h;
  h.door.Files().DoorShowFile((dir_ / "title").string());
  EXPECT_NE(h.link->TakeSent().find("line 2"), std::string::npos);
  h.door.Caller().graphicsLevel = 2;
  h.door.Files().DoorShowFile((dir_ / "title").string());
  std::string sent = h.link->TakeSent();
  EXPECT_NE(sent.find("line 1"), std::string::npos);
  EXPECT_EQ(sent.find("line 2"), std::string::npos);
  h.door.Files().DoorShowFile((dir_ / "Title.Ans").string());
  EXPECT_NE(h.link->TakeSent().find("line 2"), std::string::npos);
}

TEST_F(ShowFileTest, AMissingFileGivesTheNoticeAndReturns) {
  DoorHarness h;
  const std::string name = (dir_ / "nothere.ans").string();
  h.door.Files().DoorShowFile(name);
  EXPECT_EQ(h.link->Sent(), "File " + name + " missing - please inform sysop\r\n");
}

TEST(DoorWaitKey, TimeLimitEndsTheRunWithOrWithoutTheStatusLine) {
  for (bool status : {true, false}) {
    DoorHarness h;
    h.door.Config().statusOn = status;
    h.door.Caller().timeLimit = 5;
    h.clock.Advance(5 * 60);
    h.link->Type("a");
    EXPECT_EQ(EndOf([&] { h.door.Input().DoorReadKey(); }), DoorEndReason::kTimeLimit);
    EXPECT_EQ(h.link->Sent(), "(*** Time limit exceeded ***)\r\n\r\n");
  }
}

TEST(DoorWaitKey, StatusLineShowsNameNodeAndTimeLeft) {
  DoorHarness h;
  h.door.Config().statusOn = true;
  h.door.Caller().timeLimit = 30;
  h.clock.Advance(65);
  h.link->Type("a");
  h.door.Input().DoorReadKey();
  std::string expected(80, ' ');
  expected.replace(0, 11, "TEST PLAYER");
  expected.replace(28, 23, "Your Door Name - Node 1");
  expected.replace(69, 9, "29 min   ");  // 30 less the 1 whole minute gone
  EXPECT_EQ(h.local.Status(), expected);
}

TEST(DoorWaitKey, SysopArrowsChangeTheTimeAndOtherExtendedKeysReachTheGame) {
  DoorHarness h;
  h.door.Caller().timeLimit = 30;
  h.local.Press(kScanUp);
  h.local.Press(kScanUp);
  h.local.Press(kScanDown);
  h.local.Press(kScanLeft);
  h.link->Type("x");
  EXPECT_EQ(h.door.Input().DoorReadKey(), 'K');
  EXPECT_EQ(h.door.Supervision().DoorMinutesLeft(), 32);
  EXPECT_EQ(h.door.Input().DoorReadKey(), 'x');
}

TEST(DoorWaitKey, KeysWaitingOnBothSidesAreAllRead) {
  // The sysop's key comes first; the caller's byte stays on the line for the
  // next read instead of being replaced.
  DoorHarness h;
  h.local.Type("s");
  h.link->Type("cd");
  EXPECT_EQ(h.door.Input().DoorReadKey(), 's');
  EXPECT_EQ(h.door.Input().DoorReadKey(), 'c');
  EXPECT_EQ(h.door.Input().DoorReadKey(), 'd');
}

TEST(ShowSystemInfo, ShowsTheCallersDoorDataAndTheDropFileOfTheNode) {
  DoorHarness h;
  DoorConfig& c = h.door.Config();
  DoorCaller& u = h.door.Caller();
  c.bbsType = BbsType::kRbbs;
  c.nodeNumber = 12;
  u.baudRate = 2400;
  c.comPort = 2;
  u.timeLimit = 45;
  u.securityLevel = -1;
  c.lockedBaud = 19200;
  c.dropPath = "/bbs/node12/";
  h.door.Supervision().ShowSystemInfo();
  EXPECT_EQ(h.local.Text(), "\r\n" + LocalBox("  Current System Information   ") +
                                "\r\n"
                                "   Baud rate: 2400\r\n"
                                "       Local: FALSE\r\n"
                                "    Graphics: 3\r\n"
                                "   Time left: 45\r\n"
                                "    Com Port: 2\r\n"
                                "        User: TEST PLAYER\r\n"
                                "Access level: -1\r\n"
                                " Node number: 12\r\n"
                                " Locked Baud: 19200\r\n"
                                "\r\n"
                                "Software....: RBBS 16+\r\n"
                                "Drop file...: DORINFO12.DEF\r\n"
                                "Drop Path...: /bbs/node12/\r\n"
                                "\r\n");
  EXPECT_EQ(h.link->Sent(), "");
  EXPECT_EQ(h.clock.pauses, std::vector<int>{250});
}

TEST(DoorWaitKey, ChatHotKeyRunsTheChatAndUnboundAltKeysReachTheGame) {
  DoorHarness h;
  h.door.Caller().localMode = true;
  h.local.Press(kScanAltC);
  h.local.Type("\x1b");  // ends the chat
  h.local.Press(45);     // ALT-X: not bound, arrives as its scan code
  EXPECT_EQ(h.door.Input().DoorReadKey(), 45);
  EXPECT_NE(h.local.Text().find("Chat mode enabled. ESC exits.\r\n"), std::string::npos);
}

TEST(DoorWaitKey, SystemInfoHotKeyShowsOnlyLocally) {
  DoorHarness h;
  h.local.Press(kScanAltI);
  h.link->Type("x");
  EXPECT_EQ(h.door.Input().DoorReadKey(), 'x');
  EXPECT_EQ(h.link->Sent(), "");
  EXPECT_NE(h.local.Text().find("        User: TEST PLAYER\r\n"), std::string::npos);
}

TEST(DoorWaitKey, InactivityWarnsAMinuteBeforeItEndsTheRun) {
  const std::string warning =
      "\x1b[1;31m\a(*** Press a key within a minute, or you will be returned to the BBS ***)\r\n";
  const std::string timeout = "(*** Inactivity timeout ***)\r\n\r\n";
  struct Case {
    int minutes;
    DoorEndReason end;
    std::vector<int> waits;  // each wait lasts until the next thing due
    std::string sent;
  };
  const Case cases[] = {
      {10,
       DoorEndReason::kInactivity,
       {540'000, 60'000},
       "\r\n" + warning + "\x1b[1;33m" + timeout},
      {1, DoorEndReason::kInactivity, {60'000}, timeout},  // no room for a warning
      // Off: nothing is due before the time limit's warning.
      {0, DoorEndReason::kCarrierLost, {testing::kIdleWaitMs}, ""},
  };
  for (const Case& c : cases) {
    DoorHarness h;
    h.door.Config().inactivityMinutes = c.minutes;
    h.door.Output().DoorSetColor(14);
    h.door.Output().DoorWrite("Your choice: ");
    h.link->TakeSent();
    EXPECT_EQ(EndOf([&] { h.door.Input().DoorReadKey(); }), c.end) << c.minutes;
    EXPECT_EQ(h.clock.waits, c.waits) << c.minutes;
    EXPECT_EQ(h.link->Sent(), c.sent) << c.minutes;
  }
}

TEST(DoorWaitKey, AnyKeyStartsTheInactivityTimeAgain) {
  DoorHarness h;
  h.door.Config().inactivityMinutes = 10;
  // The caller wakes up at the warning.
  h.link->TypeAfter("returned to the BBS ***)\r\n", "k");
  EXPECT_EQ(h.door.Input().DoorReadKey(), 'k');
  EXPECT_EQ(EndOf([&] { h.door.Input().DoorReadKey(); }), DoorEndReason::kInactivity);
  EXPECT_EQ(h.clock.waits, (std::vector<int>{540'000, 540'000, 60'000}));
  EXPECT_EQ(h.clock.steady, 20 * 60'000 - 60'000);
}

TEST(DoorWaitKey, AHugeInactivityLimitNeitherOverflowsNorEndsEarly) {
  DoorHarness h;
  h.door.Config().inactivityMinutes = 50'000'000;
  h.door.Caller().timeLimit = INT16_MAX;
  EXPECT_EQ(EndOf([&] { h.door.Input().DoorReadKey(); }), DoorEndReason::kCarrierLost);
  // The one wait lasts until the longest time limit's warning.
  EXPECT_EQ(h.clock.waits, std::vector<int>{(INT16_MAX - 5) * 60'000});
}

TEST(DoorWaitKey, AnIdleDoorWakesOnlyForTheStatusLinesMinute) {
  DoorHarness h;
  h.door.Config().statusOn = true;
  h.door.Caller().timeLimit = 3;
  h.clock.AdvanceMs(20'500);  // 20.5 s into the visit
  EXPECT_EQ(EndOf([&] { h.door.Input().DoorReadKey(); }), DoorEndReason::kTimeLimit);
  // One wake-up a minute, on the minute of the visit, the last at the limit.
  EXPECT_EQ(h.clock.waits, (std::vector<int>{39'500, 60'000, 60'000}));
  EXPECT_EQ(h.local.Status().substr(69, 9), "0 min    ");

  // Without the status line the door wakes only when the time limit's
  // warning (here at once, 3 minutes left; then at 1) or the limit is due.
  DoorHarness quiet;
  quiet.door.Caller().timeLimit = 3;
  EXPECT_EQ(EndOf([&] { quiet.door.Input().DoorReadKey(); }), DoorEndReason::kTimeLimit);
  EXPECT_EQ(quiet.clock.waits, (std::vector<int>{120'000, 60'000}));
}

TEST(DoorPause, ACallerWhoHangsUpEndsItAtOnceAndTypedKeysWait) {
  struct Case {
    bool goneBefore;  // hung up before the pause began
    bool hangUp;      // hangs up while the door waits
    DoorEndReason end;
    int64_t passed;  // ms of the pause that went by
  };
  const Case cases[] = {
      {false, false, DoorEndReason::kClosed, 3000},
      {true, false, DoorEndReason::kCarrierLost, 0},
      {false, true, DoorEndReason::kCarrierLost, 0},
  };
  for (const Case& c : cases) {
    DoorHarness h;
    h.link->Type("k");  // typed during the pause: kept for the next read
    if (c.goneBefore) h.link->HangUp();
    h.clock.onWait = [&](int) {
      if (c.hangUp) h.link->HangUp();
      return c.hangUp;
    };
    h.door.Output().DoorWrite("Amen");
    EXPECT_EQ(EndOf([&] { h.door.Supervision().Pause(3000); }), c.end);
    EXPECT_EQ(h.clock.steady, c.passed);
    EXPECT_EQ(h.link->Delivered(), "Amen");  // shown before the pause
    if (c.end == DoorEndReason::kClosed) {
      EXPECT_EQ(h.door.Input().DoorReadKey(), 'k');
    }
  }
}

TEST_F(ShowFileTest, LooksForKeysOncePerFlushOfOutputNotPerByte) {
  // A line with a real descriptor, so the door polls it; the fake clock
  // counts each poll as a wait of 0 ms.
  class PolledLink : public testing::ScriptedLink {
   public:
    PolledLink() { EXPECT_EQ(pipe(fds_), 0); }
    ~PolledLink() override {
      close(fds_[0]);
      close(fds_[1]);
    }
    int WaitHandle() override { return fds_[0]; }

   private:
    int fds_[2] = {-1, -1};
  };
  Write("big.ans", 1000);  // about 18 KB; the ANS variant of "big" runs non-stop
  testing::FakeClock clock;
  CapturedScreen local;
  auto owned = std::make_unique<PolledLink>();
  PolledLink* link = owned.get();
  Door door(clock, local, std::move(owned));
  door.Caller().localMode = false;
  door.Files().DoorShowFile((dir_ / "big").string());
  const int sends = link->SendCalls();
  door.Output().Flush();
  const auto polls = std::count(clock.waits.begin(), clock.waits.end(), 0);
  EXPECT_GE(sends, 2);
  EXPECT_GE(polls, 1);
  EXPECT_LE(polls, sends + 1);
  EXPECT_EQ(clock.waits.size(), static_cast<std::size_t>(polls));  // and no other wait
  EXPECT_NE(link->Delivered().find("line 1000\r\n"), std::string::npos);
}

// The BBS's time limit with the status line off: an idle caller is woken
// once for each warning, on a line of its own as the inactivity warning is,
// and once at the limit, and for nothing else.
TEST(TimeLimit, WarnsAtFiveAndOneMinuteLeftAndEndsAtNone) {
  DoorHarness h;
  h.door.Caller().timeLimit = 8;
  h.door.Output().DoorSetColor(14);
  h.door.Output().DoorWrite("Your choice: ");
  h.link->TakeSent();
  EXPECT_EQ(EndOf([&] { h.door.Input().DoorReadKey(); }), DoorEndReason::kTimeLimit);
  EXPECT_EQ(h.clock.waits, (std::vector<int>{180'000, 240'000, 60'000}));
  EXPECT_EQ(h.link->Sent(),
            "\r\n" + testing::kRed + "\a(*** 5 minutes left of your time on the BBS ***)\r\n" +
                testing::kYellow + testing::kRed +
                "\a(*** 1 minute left: then your game is saved and you return to the BBS ***)\r\n" +
                testing::kYellow + "(*** Time limit exceeded ***)\r\n\r\n");
  EXPECT_TRUE(h.link->Closed());
}

// Time the sysop gives or takes (the arrow keys) moves what is due; a
// visit shorter than 5 minutes is told at once how long it has.
TEST(TimeLimit, FollowsTheSysopsMinutesAndAShortVisitIsToldAtOnce) {
  DoorHarness h;
  h.door.Caller().timeLimit = 10;
  h.local.Press(kScanDown);
  h.local.Press(kScanDown);  // 6 minutes
  h.link->TypeAfter("minutes left of your time on the BBS ***)\r\n", "k");
  EXPECT_EQ(h.door.Input().DoorReadKey(), 'k');
  EXPECT_EQ(h.clock.waits, std::vector<int>{60'000});
  EXPECT_TRUE(testing::Contains(h.link->Sent(), "(*** 5 minutes left"));

  DoorHarness short_visit;
  short_visit.door.Caller().timeLimit = 3;
  short_visit.link->Type("k");
  EXPECT_EQ(short_visit.door.Input().DoorReadKey(), 'k');
  EXPECT_TRUE(testing::Contains(short_visit.link->Sent(), "(*** 3 minutes left"));
}

// While the game can close the visit as quitting does, the limit is handed
// to it instead of ending the run: the line stays open, and a key wait on
// the way out lasts a short grace, then goes on as if Enter was pressed.
TEST(TimeLimit, HandedToTheGameWhichClosesTheVisitItself) {
  DoorHarness h;
  h.door.Caller().timeLimit = 1;
  h.door.Supervision().QuitAtTimeLimit(true);
  h.clock.Advance(60);
  bool handed = false;
  try {
    h.door.Input().DoorReadKey();
  } catch (const DoorTimeUp& up) {
    handed = up.reason == DoorEndReason::kTimeLimit;
  }
  EXPECT_TRUE(handed);
  EXPECT_FALSE(h.link->Closed());
  EXPECT_TRUE(h.door.Supervision().TimeIsUp());
  h.clock.waits.clear();
  EXPECT_EQ(h.door.Input().DoorReadKey(), 13);
  EXPECT_EQ(h.clock.waits, std::vector<int>{10'000});
  h.link->Type("x");
  EXPECT_EQ(h.door.Input().DoorReadKey(), 'x');  // a key within the grace is taken
  EXPECT_EQ(EndOf([&] { h.door.Supervision().DoorClose(); }), DoorEndReason::kTimeLimit);
  EXPECT_TRUE(h.link->Closed());
}

TEST(DoorMinutesLeft, WrapsOnceAtMidnight) {
  testing::FakeClock clock;
  clock.now = {23, 50, 30, 0};
  CapturedScreen local;
  Door door(clock, local);  // the visit starts now
  door.Caller().timeLimit = 60;
  clock.now = {0, 10, 0, 0};
  EXPECT_EQ(door.Supervision().DoorMinutesLeft(), 41);  // 19 min 30 s gone
  clock.now = {23, 59, 59, 0};
  EXPECT_EQ(door.Supervision().DoorMinutesLeft(), 51);
}

TEST(LocalMode, SendsNothingAndNeverTestsTheCarrier) {
  DoorHarness h;
  h.door.Caller().localMode = true;
  h.local.Type("ok\r");
  h.door.Output().DoorSetColor(12);
  h.door.Output().DoorClearScreen();
  h.door.Output().DoorGotoXY(1, 1);
  EXPECT_EQ(h.door.Input().DoorReadLine(), "ok");
  EXPECT_EQ(h.link->Sent(), "");
  EXPECT_EQ(h.local.fore, 12);
  // The local keyboard's end is the caller's end.
  EXPECT_EQ(EndOf([&] { h.door.Input().DoorReadKey(); }), DoorEndReason::kCarrierLost);
}

TEST(DoorError, RingsTwiceWritesAndPausesLocally) {
  DoorHarness h;
  h.door.Supervision().DoorError("bad");
  EXPECT_EQ(h.local.Text(), "\a\aERROR: bad\r\n\a\a");
  EXPECT_EQ(h.clock.pauses, std::vector<int>{2000});
  EXPECT_EQ(h.link->Sent(), "");
  DoorHarness quiet;
  quiet.door.Config().quietMode = true;
  quiet.door.Output().DoorWrite("\aa");
  quiet.door.Supervision().DoorError("x");
  EXPECT_EQ(quiet.local.Text(), "aERROR: x\r\n");
  EXPECT_EQ(quiet.link->Sent(), "\aa");
}

TEST(DoorClose, DrainsClosesAndThrows) {
  DoorHarness h;
  h.door.Output().DoorWrite("bye");
  try {
    h.door.Supervision().DoorClose();
    ADD_FAILURE() << "DoorClose returned";
  } catch (const DoorEnded& ended) {
    EXPECT_EQ(ended.reason, DoorEndReason::kClosed);
    EXPECT_EQ(ended.exitCode, 0);
  }
  EXPECT_EQ(h.link->Sent(), "bye");
  EXPECT_TRUE(h.link->Closed());
  EXPECT_EQ(h.local.Text(), "byeDe-initializing fossil.\r\n");
}

TEST(DoorWaitKey, HelpHotKeyShowsTheLocalHelpAndTellsTheCallerToStandBy) {
  DoorHarness h;
  h.local.Press(kScanAltH);
  h.local.Type(" ");  // the key that leaves the help
  h.link->Type("x");
  EXPECT_EQ(h.door.Input().DoorReadKey(), 'x');
  EXPECT_EQ(h.link->Sent(), "\r\nSysop using system, please stand-by....\r\n");
  EXPECT_NE(h.local.Text().find("\xB3 Door Layer Hot-Key Help Info  \xB3\r\n\xC0" +
                                std::string(31, '\xC4') +
                                "\xD9\r\n"
                                "UP-ARR: Time limit + 2\r\nDN-ARR: Time limit - 2\r\n"
                                "ALT-C:  Forced Chat\r\nALT-D:  Drop To Dos\r\n"
                                "ALT-H:  Help\r\nALT-I:  System Info\r\n"
                                "- Any key to continue -"),
            std::string::npos)
      << h.local.Text();
  EXPECT_EQ(h.local.fore, 7);  // the colours before the help
  EXPECT_EQ(h.local.saves, 1);
  EXPECT_EQ(h.local.restores, 1);
}
}  // namespace
}  // namespace pewq
