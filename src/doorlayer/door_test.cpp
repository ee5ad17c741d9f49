#include "doorlayer/door.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "doorlayer/local_screen.h"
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
      {0, "\x1b[0;30m"},  {4, "\x1b[0;31m"},   {7, "\x1b[0;37m"},     {8, "\x1b[1;30m"},
      {12, "\x1b[1;31m"}, {14, "\x1b[1;33m"},  {15, "\x1b[1;37m"},
      // 16 and above: blinking with the low four bits.
      {28, "\x1b[5;1;31m"}, {140, "\x1b[5;1;31m"}, {20, "\x1b[0;5;31m"},
  };
  for (const Case& c : cases) {
    DoorHarness h;
    h.door.DoorSetColor(c.n);
    EXPECT_EQ(h.link->TakeSent(), c.sent) << c.n;
  }
  DoorHarness h;
  h.door.DoorSetColor(7);
  h.door.DoorSetColor(7);
  EXPECT_EQ(h.link->Sent(), "\x1b[0;37m\x1b[0;37m");
}

TEST(DoorSetColor, WithoutAnsiSendsAndChangesNothingButCursorAndClearStillGo) {
  DoorHarness h;
  h.door.State().ansiColor = false;
  h.local.fore = 3;
  h.door.DoorSetColor(12);
  EXPECT_EQ(h.local.fore, 3);
  h.door.DoorGotoXY(5, 10);
  h.door.DoorClearScreen();
  EXPECT_EQ(h.link->Sent(), "\x1b[10;5f\f");
}

TEST(DoorWriteLn, PagesAfterTwentyThreeLinesAndAKeyReadRestartsTheCount) {
  DoorHarness h;
  h.link->Type("xy");
  h.door.DoorClearScreen();
  for (int i = 0; i < 22; ++i) h.door.DoorWriteLn("line");
  h.door.DoorWrite("a\r\n");
  h.door.DoorOutput() << "b" << std::endl;
  EXPECT_EQ(h.link->TakeSent().find("<More>"), std::string::npos);
  h.door.DoorWriteLn("23rd");
  EXPECT_EQ(h.link->TakeSent(), "23rd\r\n<More>\b\b\b\b\b\b");
  // A key read in between restarts the count.
  for (int i = 0; i < 10; ++i) h.door.DoorWriteLn("more");
  EXPECT_EQ(h.door.DoorReadKey(), 'y');
  for (int i = 0; i < 22; ++i) h.door.DoorWriteLn("again");
  EXPECT_EQ(h.link->TakeSent().find("<More>"), std::string::npos);
  // The 23rd waits for a key; none is left, so the caller is gone.
  EXPECT_EQ(EndOf([&] { h.door.DoorWriteLn("last"); }), DoorEndReason::kCarrierLost);
  EXPECT_EQ(h.link->TakeSent(), "last\r\n<More>");
  EXPECT_NE(h.local.Text().find("Carrier Dropped, returning to BBS."), std::string::npos);
}

}  // namespace
}  // namespace pewq
