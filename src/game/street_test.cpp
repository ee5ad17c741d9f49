/*
 * Drives the street menu, the move between streets and the end of a visit with typed-ahead keys,
 * then checks the screen, the player record and the message board. StreetMenu is the way into most
 * tests, and it returns only after the closing screen, so their scripts end with X and one more
 * key. The end-of-visit tests go through VisitEnd, which quits at once and gathers the posted
 * lines. Random draws are set beforehand with h.random.Expect, in the order in which the settling
 * code asks for them.
 */
#include <gtest/gtest.h>

#include <string>

#include "game/game.h"
#include "tests/support/harness.h"

namespace pewq {
namespace {

using testing::Contains;
using testing::GameHarness;
using testing::kCls;
using testing::kRed;
using testing::kYellow;

std::string Choice(char key, const std::string& text) {
  // The bracket carries no colour code because it is written in the red left by the line before.
  // Only the key is yellow.
  return "[" + kYellow + std::string(1, key) + kRed + text + "\r\n";
}

// Whole closing screen, codes included, so that tests can compare it exactly with the end of what
// was sent.
const std::string kTimeUp = kCls + kRed +
                            "Your time is up for today. As anxious as I know you are\r\n"
                            "to do the lord's work, you'll have to come back tomorrow.\r\n"
                            "Press any key to return to BBS.....\r\n";

TEST(StreetMenu, DrawsTheMenuAndQuitsThroughTheClosingScreen) {
  GameHarness h;
  // The small "x" shows that keys are read in upper case. The space answers the closing screen.
  h.link->Type("x ");
  h.Run([&] { StreetMenu(h.game, 1); });

  // A new harness player has 1000 minutes, which is 16:40, and stands on street 1. Without a
  // league there are no K and L lines before Quit.
  const std::string menu =
      kCls + kRed + "16:40 remaining...\r\n" + "You are at 1st and Shaz Blvd. You can:\r\n" +
      "\r\n" + Choice('A', "]-Buy a church here") + Choice('B', "]-View your statistics") +
      Choice('C', "]-Move to another street") + Choice('D', "]-Pass out Literature") +
      Choice('E', "]-Buy Radio Time") + Choice('F', "]-Buy TV Time") +
      Choice('G', "]-Spy on another evangelist") + Choice('H', "]-Visit Jimmy Swaggerstick") +
      Choice('I', "]-Visit the Whorehouse") + Choice('J', "]-Go to Church") +
      Choice('X', "]-Quit Game") + kYellow;
  EXPECT_EQ(h.link->Sent(), menu + kTimeUp);
  // Neither drawing the menu nor quitting costs any time.
  EXPECT_EQ(h.P().dailyTime, 1000);
}

TEST(StreetMenu, HeaderTimeAndStreetSuffix) {
  struct Case {
    int16_t dailyTime;
    int16_t street;
    // The times try the leading zero on both sides of an hour. The streets cover the endings st,
    // nd, rd and th, with 11 to 13 as the exceptions and 21 as the return to the rule.
    std::string header;
  } cases[] = {
      {1000, 1, "16:40 remaining...\r\nYou are at 1st and"},
      {65, 2, "1:05 remaining...\r\nYou are at 2nd and"},
      {5, 3, "0:05 remaining...\r\nYou are at 3rd and"},
      {600, 11, "10:00 remaining...\r\nYou are at 11th and"},
      {119, 12, "1:59 remaining...\r\nYou are at 12th and"},
      {60, 13, "1:00 remaining...\r\nYou are at 13th and"},
      {61, 21, "1:01 remaining...\r\nYou are at 21st and"},
      {9, 99, "0:09 remaining...\r\nYou are at 99th and"},
  };
  for (const Case& c : cases) {
    GameHarness h;
    h.P().dailyTime = c.dailyTime;
    h.P().street = c.street;
    h.link->Type("X ");
    h.Run([&] { StreetMenu(h.game, 1); });
    EXPECT_TRUE(Contains(h.link->Sent(), kRed + c.header)) << c.header;
  }
}

TEST(StreetMenu, OtherKeysRedrawAndRunningOutOfTimeEndsTheLoop) {
  GameHarness h;
  h.P().dailyTime = 9;
  // "?" redraws; moving to street 7 costs 5 and leaves 4, which ends the loop.
  h.link->Type("?c7\r ");
  h.Run([&] { StreetMenu(h.game, 1); });
  const std::string& sent = h.link->Sent();
  int menus = 0;
  // Each search starts one character past the last hit, so each menu header is counted once.
  for (auto at = sent.find("remaining..."); at != std::string::npos;
       at = sent.find("remaining...", at + 1)) {
    ++menus;
  }
  // One menu at the start and one after "?". The move leaves too little time for a third.
  EXPECT_EQ(menus, 2);
  EXPECT_EQ(sent.substr(sent.size() - kTimeUp.size()), kTimeUp);
  EXPECT_EQ(h.P().dailyTime, 4);
  EXPECT_EQ(h.P().street, 7);
}

TEST(StreetMenu, ChurchRefusalsCostNothing) {
  struct Case {
    int16_t churchStreet;
    int16_t members;
    // The first row has members but no church, the second a church but no members, so each reaches
    // its own refusal.
    std::string line;
  } cases[] = {
      {0, 50, " You have no church to go to!"},
      {4, 0, " Get some people to join your church first!"},
  };
  for (const Case& c : cases) {
    GameHarness h;
    h.P().churchStreet = c.churchStreet;
    h.P().members = c.members;
    // "j" is refused and the space dismisses it. "k" does nothing but redraw outside a league,
    // then X and a space end the visit.
    h.link->Type("j kX ");
    h.Run([&] { StreetMenu(h.game, 1); });
    // The refusal is yellow because the menu sets that colour before it reads the key. The "16:40"
    // after it shows that no time was charged.
    EXPECT_TRUE(Contains(
        h.link->Sent(), kYellow + c.line + "\r\n\r\n Press any key...\r\n" + kCls + kRed + "16:40"))
        << c.line;
    EXPECT_EQ(h.P().dailyTime, 1000);
  }
}

// ---- Moving ----

TEST(MoveStreet, AsksUntilStreetInRange) {
  GameHarness h;
  PlayerRecord& p = h.P();
  p.dailyTime = 7;
  h.link->TakeSent();
  // 0 and 100 lie just outside the range at each end, and "abc" is no number at all.
  h.link->Type("0\r100\rabc\r57\r");
  h.Run([&] { MoveStreet(h.game, 1); });
  const std::string sent = h.link->Sent();
  // Only the first question is red. The text colour is set once before the loop, so the repeated
  // ones keep the yellow of the typed answer.
  EXPECT_EQ(sent, kRed + kCls + "Move to which street? (1 - 99)" + kYellow + "0\r\n" +
                      "Move to which street? (1 - 99)" + kYellow + "100\r\n" +
                      "Move to which street? (1 - 99)" + kYellow + "abc\r\n" +
                      "Move to which street? (1 - 99)" + kYellow + "57\r\n" + kRed);
  EXPECT_EQ(p.street, 57);
  // 7 - 5 = 2: four questions, but a single charge.
  EXPECT_EQ(p.dailyTime, 2);
}

TEST(MoveStreet, SameStreetCostsTheSame) {
  GameHarness h;
  h.P().street = 1;
  h.link->TakeSent();
  h.link->Type("1\r");
  h.Run([&] { MoveStreet(h.game, 1); });
  EXPECT_EQ(h.P().street, 1);
  // Staying on street 1 is charged like any other move, 1000 to 995.
  EXPECT_EQ(h.P().dailyTime, 995);
}

// ---- End of the visit ----

struct VisitEnd {
  GameHarness& h;
  // Quits the menu at once and returns the lines posted to playerNo.
  std::vector<std::string> Quit(int playerNo = 1) {
    h.link->Type("X ");
    // The visit is player 1's whatever playerNo says. That argument only picks whose messages are
    // returned.
    h.Run([&] { StreetMenu(h.game, 1); });
    std::vector<std::string> lines;
    for (const MessageRecord& slot : h.game.state.board.slots) {
      if (slot.recipient == playerNo) lines.push_back(slot.text.str());
    }
    return lines;
  }
};

TEST(StreetMenuEnd, RadioListenersUpToTheChurchsRoom) {
  // Room is 10 * churchStreet - choir. In the first row 3 hours of 10 listeners lift 60 members to
  // 90, over the room of 80. In the third, 2 hours of 15 give 130, well under 990.
  struct Case {
    int16_t hours, churchStreet, choir, members;
    int draw;  // 0..29, listeners per hour are draw + 10
    int16_t membersAfter;
    std::string message;
  } cases[] = {
      {3, 10, 20, 60, 0, 80, " Your church was filled to capacity."},
      {3, 10, 20, 60, 29, 80, " Your church was filled to capacity."},
      {2, 99, 0, 100, 5, 130, "30 new members heard about your church on the radio."},
      // Exactly filling the room is not "filled to capacity".
      {1, 5, 10, 1, 29, 40, "39 new members heard about your church on the radio."},
      // 3000 hours bring 75000 listeners: no 16-bit wrap into a negative
      // congregation, the room decides.
      {3000, 99, 0, 100, 15, 990, " Your church was filled to capacity."},
      {32767, 10, 0, 32000, 29, 100, " Your church was filled to capacity."},
  };
  for (const Case& c : cases) {
    GameHarness h;
    PlayerRecord& p = h.P();
    p.radioHours = c.hours;
    p.churchStreet = c.churchStreet;
    p.choir = c.choir;
    p.members = c.members;
    // Names the range the code must ask for and the number it gets back.
    h.random.Expect(30, c.draw);
    const auto lines = VisitEnd{h}.Quit();
    EXPECT_EQ(p.members, c.membersAfter) << c.message;
    EXPECT_EQ(p.radioHours, 0);
    // Either the full church or the listeners are reported, never both.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], c.message);
    // One reseed for the radio. The TV draws nothing here because it has no hours.
    EXPECT_EQ(h.random.reseeds, 1);
  }
}

TEST(StreetMenuEnd, TvDonations) {
  // Donations are draw * hours * 3000 on top of the 1500 the player starts with. Draw 7 with 2
  // hours gives 42000, and draw 0 with 5 hours counts as 1 and gives 15000.
  struct Case {
    Edition edition;
    int16_t hours;
    int range, draw;
    double cashAfter;
    std::string message;
  } cases[] = {
      {Edition::kGeneral, 2, 10, 7, 1500 + 42000, "42000 dollars were sent in by TV viewers."},
      {Edition::kGeneral, 5, 10, 0, 1500 + 15000, "15000 dollars were sent in by TV viewers."},
      {Edition::kAdult, 2, 30, 29, 1500 + 174000, "174000 dollars were sent in by TV viewers."},
      // Wider than 16 bits, and than 32: the dollars are all there.
      {Edition::kGeneral, 4000, 10, 9, 1500 + 36000.0 * 3000,
       "108000000 dollars were sent in by TV viewers."},
      {Edition::kAdult, 32767, 30, 29, 1500 + 29.0 * 32767 * 3000,
       "2850729000 dollars were sent in by TV viewers."},
  };
  for (const Case& c : cases) {
    GameHarness h(c.edition);
    h.P().tvHours = c.hours;
    h.random.Expect(c.range, c.draw);
    const auto lines = VisitEnd{h}.Quit();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], c.message);
    // An exact comparison works because whole dollars of this size fit the stored real without
    // rounding.
    EXPECT_EQ(Cash(h.P()), c.cashAfter) << c.message;
    EXPECT_EQ(h.P().tvHours, 0);
  }
}

TEST(StreetMenuEnd, MorningAfterTheBar) {
  struct Case {
    int16_t drinks, after;
    // 4 is the first count that brings the message and 3 the last that does not. 15 shows that
    // only 10 drinks wear off in a night.
    bool hangover;
  } cases[] = {{4, 0, true}, {3, 0, false}, {15, 5, true}, {0, 0, false}};
  for (const Case& c : cases) {
    GameHarness h;
    h.P().drinks = c.drinks;
    const auto lines = VisitEnd{h}.Quit();
    EXPECT_EQ(h.P().drinks, c.after) << c.drinks;
    // The empty list also proves that no other event posted a line.
    EXPECT_EQ(lines, c.hangover ? std::vector<std::string>{"You woke up with a hangover"}
                                : std::vector<std::string>{})
        << c.drinks;
  }
}

TEST(StreetMenuEnd, NewsOfGodGoesToRivalsAboveTheFifthStreet) {
  GameHarness h;
  h.game.godTalked = true;
  // High enough to qualify, so the caller's absence from the expected list shows that players get
  // no news of themselves.
  h.P().churchStreet = 99;
  auto add = [&](int slot, int16_t churchStreet) {
    h.P(slot).realName = Name30("RIVAL " + std::to_string(slot));
    h.P(slot).handle = Name30("Rival");
    h.P(slot).churchStreet = churchStreet;
  };
  // Streets 5 and 6 stand on either side of the limit, and slot 50 shows that the loop reaches
  // high slots.
  add(2, 5);
  add(3, 6);
  add(4, 0);
  add(50, 99);
  VisitEnd{h}.Quit();
  std::vector<std::pair<int, std::string>> posted;
  for (const MessageRecord& slot : h.game.state.board.slots) {
    if (slot.recipient != 0) posted.emplace_back(slot.recipient, slot.text.str());
  }
  const std::vector<std::pair<int, std::string>> expected = {{3, "Tester talked to God."},
                                                             {50, "Tester talked to God."}};
  EXPECT_EQ(posted, expected);
}

TEST(StreetMenuEnd, EventsPostInOrderAndMarkThePlayerPresent) {
  GameHarness h;
  PlayerRecord& p = h.P();
  p.radioHours = 1;
  p.churchStreet = 50;
  p.tvHours = 1;
  p.drinks = 8;
  h.game.state.absence.daysAway[0] = 12;
  // Slots 1 and 3 are taken, so the news fills 2, 4 and 5.
  h.game.state.board.slots[0].recipient = 9;
  h.game.state.board.slots[2].recipient = 9;
  // Radio asks first, with range 30, and gets 0, which makes 10 listeners. TV then asks with the
  // general edition's range of 10 and gets 3, which makes 9000 dollars.
  h.random.Expect(30, 0).Expect(10, 3);
  VisitEnd{h}.Quit();
  const auto& slots = h.game.state.board.slots;
  EXPECT_EQ(slots[1].text.str(), "10 new members heard about your church on the radio.");
  EXPECT_EQ(slots[3].text.str(), "9000 dollars were sent in by TV viewers.");
  EXPECT_EQ(slots[4].text.str(), "You woke up with a hangover");
  // Indices 1, 3 and 4 are the slots that count as 2, 4 and 5 from one.
  for (int i : {1, 3, 4}) EXPECT_EQ(slots[i].recipient, 1);
  EXPECT_EQ(h.game.state.absence.daysAway[0], 0);
  // One reseed each for radio and TV. The hangover needs no draw.
  EXPECT_EQ(h.random.reseeds, 2);
}

TEST(StreetMenuEnd, CarrierLossInTheMenuSettlesNothing) {
  GameHarness h;
  h.P().drinks = 9;
  h.P().tvHours = 3;
  h.game.state.absence.daysAway[0] = 4;
  // No key was typed, so the menu's first read ends the session. Drinks, TV hours and days away
  // must stay as they were.
  EXPECT_EQ(h.RunUntilEnd([&] { StreetMenu(h.game, 1); }), DoorEndReason::kCarrierLost);
  EXPECT_EQ(h.P().drinks, 9);
  EXPECT_EQ(h.P().tvHours, 3);
  EXPECT_EQ(h.game.state.absence.daysAway[0], 4);
}

}  // namespace
}  // namespace pewq
