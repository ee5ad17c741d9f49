/*
 * Runs ShowMessages on a harness game and compares what the caller was sent, and the state left
 * behind, with what is expected. A test changes the game in memory, saves it to the harness's
 * folder, types the keys the step will wait for and then runs it. Changes to the board have to
 * come before the save, because the step takes the board from disk. Colours and line ends are
 * compared too, so a change in the order of writes shows up as a failure.
 */
#include <gtest/gtest.h>

#include <string>

#include "game/game.h"
#include "state/state_files.h"
#include "tests/support/harness.h"

namespace pewq {
namespace {

using testing::GameHarness;
using testing::kMagenta;
using testing::kYellow;

// Slots and players count from 1 but the array from 0, so slot 12 is stored at index 11.
void Post(GameHarness& h, int slot, int recipient, const std::string& text) {
  h.game.state.board.slots[slot - 1].recipient = static_cast<int16_t>(recipient);
  h.game.state.board.slots[slot - 1].text = ShortString<kMessageLength>(text);
}

// The board is read from msg.dat by the step itself, so the tests write the
// game they set up to disk first.
void SaveToDisk(GameHarness& h) { h.SaveToFolder(); }

// A block ends in yellow, so blocks can be joined end to end and the closing line after the last
// one needs no colour of its own.
std::string MessageBlock(const std::string& text) {
  return kMagenta + text + "\r\n" + kYellow + "\r\n Press a key...\r\n\r\n";
}

TEST(ShowMessages, ShowsTheCallersLinesInSlotOrderAndFreesThem) {
  GameHarness h;
  h.P(7).realName = Name30("SEVENTH CALLER");
  // The slots are filled as 12, 3, 250, so the order first, second, third can only come from a
  // walk by slot number. Slot 5 lies between them but belongs to player 2, and must be neither
  // shown nor freed.
  Post(h, 12, 7, "second");
  Post(h, 3, 7, "first");
  Post(h, 250, 7, "third");
  Post(h, 5, 2, "for somebody else");
  SaveToDisk(h);
  // Four waits need four keys: one after each of the three messages and one at the closing line.
  h.link->Type("abc!");

  h.Run([&] { ShowMessages(h.game, 7); });

  const std::string expected = "Since you were on last, these things happened...\r\n\r\n" +
                               kYellow + MessageBlock("first") + MessageBlock("second") +
                               MessageBlock("third") +
                               "\r\nAll messages have been seen. Press any key...\r\n";
  EXPECT_EQ(h.link->Sent(), expected);
  EXPECT_FALSE(h.game.gameOver);
  // A recipient of 0 marks a freed slot. Index 4 below is slot 5, the other player's message.
  for (int slot : {3, 12, 250}) EXPECT_EQ(h.game.state.board.slots[slot - 1].recipient, 0);
  EXPECT_EQ(h.game.state.board.slots[4].recipient, 2);
}

TEST(ShowMessages, NoMessagesStillGreetsAndWaits) {
  GameHarness h;
  SaveToDisk(h);
  h.link->Type("k");
  h.Run([&] { ShowMessages(h.game, 1); });
  EXPECT_EQ(h.link->Sent(), "Since you were on last, these things happened...\r\n\r\n" + kYellow +
                                "\r\nAll messages have been seen. Press any key...\r\n");
}

// The lines start at 2 days away, and 29 is the last count below the purge limit of 30 set here.
// Index 0 holds player 1's count.
TEST(ShowMessages, DaysAwayLinesFromTheSecondMissedNight) {
  struct Case {
    int16_t daysAway;
    bool shown;
  } cases[] = {{0, false}, {1, false}, {2, true}, {29, true}};
  for (const Case& c : cases) {
    GameHarness h;
    h.game.state.absence.daysAway[0] = c.daysAway;
    h.game.state.absence.purgeAfterDays = 30;
    SaveToDisk(h);
    h.link->Type("k");
    h.Run([&] { ShowMessages(h.game, 1); });
    const std::string lines = kMagenta + "You have been gone for " + std::to_string(c.daysAway) +
                              " days.\r\nInactive players will be deleted after 30 days. \r\n\r\n";
    EXPECT_EQ(h.link->Sent().find(lines) != std::string::npos, c.shown) << c.daysAway;
    // Looking for the short phrase as well catches a notice that appears with a wrong number or
    // wording, which the search for the full lines would miss.
    EXPECT_EQ(h.link->Sent().find("gone for") != std::string::npos, c.shown) << c.daysAway;
  }
}

TEST(ShowMessages, WinnerNoticeNamesTheLastMarkAndKeepsTheMessages) {
  GameHarness h;
  h.P(4).realName = Name30("FOURTH");
  h.P(4).handle = Name30("Brother Four");
  h.P(9).realName = Name30("NINTH");
  h.P(9).handle = Name30("Sister Nine");
  // Entries 3 and 8 belong to players 4 and 9. With both marked, the notice names player 9, the
  // later one.
  h.game.state.standing.entries[3].winMark = kWinMark;
  h.game.state.standing.entries[8].winMark = kWinMark;
  Post(h, 1, 4, "you would have seen this");
  SaveToDisk(h);

  for (int caller : {1, 4, 9}) {
    // The three callers share one game. Emptying the sent text allows an exact comparison for
    // each, and clearing gameOver proves that this run set it again.
    h.link->TakeSent();
    h.link->Type("k");
    h.game.gameOver = false;
    h.Run([&] { ShowMessages(h.game, caller); });
    EXPECT_TRUE(h.game.gameOver);
    EXPECT_EQ(h.link->Sent(),
              "Congratulations to  Reverend Sister Nine\r\n"
              "for winning the game. Ask your sysop to reset.\r\n"
              "\r\nAll messages have been seen. Press any key...\r\n");
    // The message survives even the visit of player 4, to whom it is addressed.
    EXPECT_EQ(h.game.state.board.slots[0].recipient, 4);
  }
}

TEST(ShowMessages, AMissingBoardEndsTheRunAndNamesTheFile) {
  GameHarness h;
  SaveToDisk(h);
  // The board file is removed after the save, so the other files are in place and only this one
  // can end the run.
  std::filesystem::remove(h.dir / kBoardFile);
  EXPECT_EQ(h.RunUntilEnd([&] { ShowMessages(h.game, 1); }), DoorEndReason::kFatal);
  EXPECT_NE(h.link->Sent().find("msg.dat is missing"), std::string::npos);
  EXPECT_NE(h.link->Sent().find("Please inform the sysop."), std::string::npos);
  EXPECT_NE(h.local.Text().find("msg.dat is missing"), std::string::npos);
}

}  // namespace
}  // namespace pewq
