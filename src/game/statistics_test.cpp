/*
 * Runs the statistics screen and the spy command against a scripted caller and checks the bytes
 * sent, the minutes charged and the messages posted. Each test sets up player records in a
 * GameHarness, types all the keys ahead, runs one command through h.Run and then reads the results
 * back from the link and the game state. The typed keys must match the reads of the command in
 * order, including the last "press any key". The spy tests cover both editions, because the list
 * pages, prompts and refuses differently in each.
 */
#include <gtest/gtest.h>

#include <string>

#include "game/game.h"
#include "state/records.h"
#include "tests/support/harness.h"

namespace pewq {
namespace {

using testing::AddPlayer;
using testing::Contains;
using testing::Count;
using testing::GameHarness;
using testing::kCls;
using testing::kRed;
using testing::kYellow;
using testing::RenderText;

// ---- Statistics ----

TEST(Statistics, ScreenBytesAndCost) {
  GameHarness h;
  FillShopItemNames(h.game);
  PlayerRecord& p = h.P();
  p.churchStreet = 12;
  p.members = 40;
  p.radioHours = 2;
  p.tvHours = 1;
  p.choir = 7;
  // The half dollar is here to show the rounding: the screen must say 1235.
  SetCash(p, 1234.5);
  p.churchName = ShortString<60>("First Fleece");
  p.righteousness = -15;
  p.scandals = 3;
  p.bestItem = 3;
  p.drinks = 2;
  p.dailyTime = 1000;
  // Empties the link's sent bytes first, so that the exact comparison below covers this screen
  // alone.
  h.link->TakeSent();
  h.link->Type("x");

  h.Run([&] { ShowStatistics(h.game, 1); });

  // Colour codes are part of the comparison. Red comes twice before "You have had" because the
  // item line already ends in red and ShowStatistics sets the text colour again after it. "12nd"
  // is the expected wording, as the suffix follows the last digit.
  const std::string expected =
      kRed + kCls + "You are " + kYellow + "Tester\r\n" + kRed + "\r\n" + "You have a church at " +
      kYellow + "12nd and Shaz Blvd.\r\n" + kRed + "Your congregation contains " + kYellow + "40" +
      kRed + " members.\r\n" + "You have " + kYellow + "2" + kRed + " hours of radio time.\r\n" +
      "You have " + kYellow + "1" + kRed + " hours of TV time. \r\n" + "There are " + kYellow +
      "7" + kRed + " singers in your choir.\r\n" + "You have $" + kYellow + "1235" + kRed +
      ".\r\n" + "Church name is " + kYellow + "First Fleece" + kRed + ".\r\n" +
      "Your righteousness level is " + kYellow + "-15" + kRed + ".\r\n" +
      "According to gossip, you are involved in " + kYellow + "3" + kRed + " scandals.\r\n" +
      "Your best inventory item is a " + kYellow + "Handkerchief with onion" + kRed + ".\r\n" +
      kRed + "You have had " + kYellow + "2" + kRed + " drinks.\r\n" + "\r\n" +
      "Press any key to continue...\r\n";
  EXPECT_EQ(h.link->Sent(), expected);
  // 1000 minutes less the 3 that the screen costs.
  EXPECT_EQ(p.dailyTime, 997);
}

TEST(Statistics, PlainPlayerAndEditionWording) {
  struct Case {
    Edition edition;
    int bestItem;
    const char* expectedLine;
  };
  // The rows pair an edition with an item count. 0 gives the "nothing" line, 10 is the last item
  // in the table, and 11 and 300 must both be cut back to 10.
  const Case cases[] = {
      {Edition::kGeneral, 0, "You are carrying nothing."},
      {Edition::kAdult, 0, "According to gossip, you are involved in 0 sex scandals."},
      {Edition::kGeneral, 10, "Your best inventory item is a Cadillac."},
      // A count past the table still shows the last item, never a stray name.
      {Edition::kGeneral, 11, "Your best inventory item is a Cadillac."},
      {Edition::kGeneral, 300, "Your best inventory item is a Cadillac."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expectedLine);
    GameHarness h(c.edition);
    FillShopItemNames(h.game);
    h.P().bestItem = static_cast<int16_t>(c.bestItem);
    h.P().dailyTime = 2;  // the cost is taken without a check
    h.link->TakeSent();
    h.link->Type(" ");
    h.Run([&] { ShowStatistics(h.game, 1); });
    const std::string screen = RenderText(h.link->Sent());
    EXPECT_TRUE(Contains(screen, c.expectedLine)) << screen;
    EXPECT_TRUE(Contains(screen, "You have no church.")) << screen;
    EXPECT_TRUE(Contains(screen, "You are sober.")) << screen;
    EXPECT_FALSE(Contains(screen, "Church name is")) << screen;
    // Compares two truths, so it fails both when the adult edition lacks the words and when the
    // general one shows them.
    EXPECT_EQ(c.edition == Edition::kAdult, Contains(screen, "sex scandals")) << screen;
    // 2 - 3 gives -1: the cost is neither refused nor stopped at zero.
    EXPECT_EQ(h.P().dailyTime, -1);
  }
}

// ---- Spying ----

TEST(Spy, GeneralEditionListsWithoutPromptAndReports) {
  GameHarness h;
  AddPlayer(h, 3, "Caller");
  AddPlayer(h, 7, "Rival");
  // Slot 1 is empty for this test: only slots 3 and 7 play.
  h.P(1).handle = BlankName();
  PlayerRecord& rival = h.P(7);
  rival.churchStreet = 12;
  rival.churchName = ShortString<60>("Holy Roller");
  SetCash(rival, 75.0);
  rival.scandals = 4;
  rival.righteousness = 250;
  rival.members = 33;
  h.P(3).dailyTime = 500;
  h.link->TakeSent();
  // "7" and Enter choose the rival, and the space answers the report's closing prompt.
  h.link->Type("7\r ");

  h.Run([&] { SpyOnPlayer(h.game, 3); });

  // The 75 dollars are padded to four columns. The report says "sex scandals" even in this general
  // edition, unlike the caller's own statistics screen, which picks its wording by edition.
  const std::string expected =
      kCls + kRed + "Which player would you like to spy on?\r\n\r\n" + "7) Rival\r\n" +
      "7\r\n" +  // the number is read with no prompt before it
      kCls + kRed + "The Right Reverend " + kYellow + "Rival\r\n" + kRed + " is pastor of the " +
      kYellow + "Holy Roller" + kRed + " Church\r\n" + "at 12nd and Shaz Blvd.\r\n" + "\r\n" +
      "Cash on hand $" + kYellow + "  75\r\n" + kRed + "Involved in " + kYellow + "4" + kRed +
      " sex scandals\r\n" + "Righteousness Level " + kYellow + "250\r\n" + kRed +
      "Congregation has " + kYellow + "33" + kRed + " members.\r\n" + "\r\n" +
      "Press any key...\r\n";
  EXPECT_EQ(h.link->Sent(), expected);
  // 500 less the 12 minutes for spying, taken from the caller in slot 3 and not from the rival.
  EXPECT_EQ(h.P(3).dailyTime, 488);
  EXPECT_EQ(h.game.state.board.slots[0].recipient, 7);
  EXPECT_EQ(h.game.state.board.slots[0].text.str(), "Caller spied on you.");
}

TEST(Spy, AdultEditionPromptsForTheNumber) {
  GameHarness h(Edition::kAdult);
  AddPlayer(h, 7, "Rival");
  h.link->TakeSent();
  h.link->Type("7\r ");
  h.Run([&] { SpyOnPlayer(h.game, 1); });
  // The number prompt stands after the whole list here, since one rival is too few to reach a page
  // break.
  EXPECT_TRUE(Contains(h.link->Sent(),
                       "7) Rival\r\nEnter the # of the Evangelist you want to spy on: 7\r\n"))
      << h.link->Sent();
}

TEST(Spy, RivalWithoutChurchAndHandleOfFullWidth) {
  GameHarness h;
  // Thirty characters fill the handle completely, so the check below would show a cut or a lost
  // character.
  const std::string longHandle(30, 'W');
  AddPlayer(h, 2, longHandle);
  SetCash(h.P(2), 1500.0);
  h.link->TakeSent();
  h.link->Type("2\r ");
  h.Run([&] { SpyOnPlayer(h.game, 1); });
  const std::string sent = h.link->Sent();
  // 1500 has four digits and so needs no padding after the dollar sign. The line end after "has no
  // church." comes from the report's shared WriteLn.
  EXPECT_TRUE(Contains(sent, "The Right Reverend " + kYellow + longHandle + kRed +
                                 " has no church.\r\nCash on hand $" + kYellow + "1500\r\n"))
      << sent;
}

TEST(Spy, RefusedNumbersAskAgainPerEdition) {
  for (Edition edition : {Edition::kGeneral, Edition::kAdult}) {
    GameHarness h(edition);
    AddPlayer(h, 2, "Rival");
    h.link->TakeSent();
    // Own number, 0, 51, an empty slot, a word, then the rival.
    h.link->Type("1\r0\r51\r9\rabc\r2\r ");
    h.Run([&] { SpyOnPlayer(h.game, 1); });
    const std::string sent = h.link->Sent();
    // Five entries are refused (1, 0, 51, 9 and abc), and each one brings the question back once.
    // The sixth entry, 2, is accepted.
    EXPECT_EQ(Count(sent, "Which player? >"), 5);
    // The general edition passes no refusal text for the caller's own number, so there it only
    // asks again.
    EXPECT_EQ(Count(sent, "You can't spy on yourself!"), edition == Edition::kAdult ? 1 : 0);
    if (edition == Edition::kAdult) {
      EXPECT_TRUE(Contains(sent, kYellow + "You can't spy on yourself!\r\nWhich player? >0\r\n"))
          << sent;
    }
    // 1000 - 12 = 988: the five refused entries cost nothing.
    EXPECT_EQ(h.P().dailyTime, 988);
    EXPECT_EQ(h.game.state.board.slots[0].recipient, 2);
  }
}

TEST(Spy, NobodyToSpyOnCostsNothing) {
  for (Edition edition : {Edition::kGeneral, Edition::kAdult}) {
    GameHarness h(edition);
    h.link->TakeSent();
    h.link->Type(" ");
    h.Run([&] { SpyOnPlayer(h.game, 1); });
    // The list itself shows the notice and takes the key, so the report's screen never follows.
    EXPECT_EQ(h.link->Sent(), kCls + kRed + "Which player would you like to spy on?\r\n\r\n" +
                                  kYellow + "There are no other evangelists in this game!\r\n" +
                                  "Press any key...\r\n");
    EXPECT_EQ(h.P().dailyTime, 1000);
    // Recipient 0 marks a free slot, so nothing was posted.
    EXPECT_EQ(h.game.state.board.slots[0].recipient, 0);
  }
}

void AddRivals(GameHarness& h, int last) {
  // Starts at 2 because slot 1 belongs to the caller. The slot number is part of each handle, so a
  // line such as "45) Rev45" shows at once that slot and name match.
  for (int j = 2; j <= last; ++j) AddPlayer(h, j, "Rev" + std::to_string(j));
}

TEST(Spy, GeneralEditionNeverBreaksTheList) {
  GameHarness h;
  // 46 slots run past both places, after 20 and after 40, where the adult edition would break the
  // list.
  AddRivals(h, 46);
  h.link->TakeSent();
  h.link->Type("46\r ");
  h.Run([&] { SpyOnPlayer(h.game, 1); });
  const std::string sent = h.link->Sent();
  EXPECT_FALSE(Contains(sent, "More"));
  EXPECT_FALSE(Contains(sent, "Enter the #"));
  EXPECT_TRUE(Contains(sent, "45) Rev45\r\n46) Rev46\r\n46\r\n")) << sent;
  EXPECT_EQ(h.game.state.board.slots[0].recipient, 46);
}

TEST(Spy, AdultEditionBreaksAfterSlotsTwentyAndForty) {
  GameHarness h(Edition::kAdult);
  AddRivals(h, 46);
  h.link->TakeSent();
  // Slot 20: a stray key, then Y. Slot 40: N, an out-of-range number, then 5.
  // The list still runs to the end and the chosen number needs no prompt.
  h.link->Type("qYn0\r5\r ");
  h.Run([&] { SpyOnPlayer(h.game, 1); });
  const std::string sent = h.link->Sent();
  // The stray "q" only repeats the question. "Y" clears the screen and the list goes on with slot
  // 21.
  EXPECT_TRUE(Contains(sent, "20) Rev20\r\nMore [Y/N]\r\nMore [Y/N]\r\n" + kCls + "21) Rev21\r\n"))
      << sent;
  EXPECT_TRUE(Contains(sent,
                       "40) Rev40\r\nMore [Y/N]\r\n"
                       "Enter the # of the Evangelist you want to spy on: 0\r\n"
                       "Enter the # of the Evangelist you want to spy on: 5\r\n" +
                           kCls + "41) Rev41\r\n"))
      << sent;
  // The report follows the last line of the list directly, because the number given at the second
  // break already settled the choice.
  EXPECT_TRUE(
      Contains(sent, "46) Rev46\r\n" + kCls + kRed + "The Right Reverend " + kYellow + "Rev5"))
      << sent;
  EXPECT_EQ(h.game.state.board.slots[0].recipient, 5);
}

TEST(Spy, AdultBreakFollowsSlotNumbersAndLastAnswerCounts) {
  GameHarness h(Edition::kAdult);
  // The caller sits in slot 20, so the break after slot 20 never comes.
  AddRivals(h, 41);
  // Replaces the "Rev20" that AddRivals put there, so the caller's own slot is the one left out of
  // the list.
  h.P(20).handle = Name30("Caller");
  h.P(1).handle = Name30("Tester");
  h.link->TakeSent();
  h.link->Type("N7\r ");
  h.Run([&] { SpyOnPlayer(h.game, 20); });
  const std::string sent = h.link->Sent();
  // The one break is the one after slot 40, which is why the rivals run to 41. Counting lines
  // shown instead of slot numbers would put the breaks elsewhere.
  EXPECT_EQ(Count(sent, "More [Y/N]"), 1);
  EXPECT_TRUE(Contains(sent, "19) Rev19\r\n21) Rev21\r\n")) << sent;
  EXPECT_EQ(h.game.state.board.slots[0].recipient, 7);
  EXPECT_EQ(h.P(20).dailyTime, 988);
}

TEST(Spy, AdultSecondNumberAtABreakCounts) {
  GameHarness h(Edition::kAdult);
  AddRivals(h, 46);
  h.link->TakeSent();
  // "N5" answers the break after slot 20 and "N9" the one after slot 40. The later number replaces
  // the earlier one.
  h.link->Type("N5\rN9\r ");
  h.Run([&] { SpyOnPlayer(h.game, 1); });
  const std::string sent = h.link->Sent();
  EXPECT_EQ(Count(sent, "Enter the # of the Evangelist you want to spy on: "), 2);
  EXPECT_TRUE(
      Contains(sent, "46) Rev46\r\n" + kCls + kRed + "The Right Reverend " + kYellow + "Rev9"))
      << sent;
  EXPECT_EQ(h.game.state.board.slots[0].recipient, 9);
  // Only the final choice is spied on, so the rival chosen first gets no message.
  EXPECT_EQ(h.game.state.board.slots[1].recipient, 0);
}

TEST(Spy, FullBoardOverwritesTheLastSlot) {
  GameHarness h;
  AddPlayer(h, 2, "Rival");
  // Fills each slot of the board, so that PostMessage finds no free one.
  for (auto& slot : h.game.state.board.slots) {
    slot.recipient = 9;
    slot.text = ShortString<kMessageLength>("old");
  }
  h.link->TakeSent();
  h.link->Type("2\r ");
  h.Run([&] { SpyOnPlayer(h.game, 1); });
  EXPECT_EQ(h.game.state.board.slots[kMessageSlots - 1].recipient, 2);
  EXPECT_EQ(h.game.state.board.slots[kMessageSlots - 1].text.str(), "Tester spied on you.");
  // The slot before the last keeps its old text: a full board gives up one message and does not
  // shift the others.
  EXPECT_EQ(h.game.state.board.slots[kMessageSlots - 2].text.str(), "old");
}

}  // namespace
}  // namespace pewq
