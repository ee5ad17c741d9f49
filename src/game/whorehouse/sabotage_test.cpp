/*
 * Plays the sabotage scene with scripted keys and compares the text it sends, echoed input
 * included, with screens built by the helpers below. Choosing a victim runs on into hiring, so the
 * first tests answer the whore list too, often with 0 to leave without a fee. The later ones call
 * HireWhore directly and check the records of attacker and victim. A draw has to be scripted with
 * h.random.Expect before Play starts.
 */
#include <string>

#include "game/whorehouse/whorehouse.h"
#include "tests/support/harness.h"

namespace pewq::testing {
namespace {

const std::string kHeading = kCls + kRed + Ln("Which Player would you like to sabotage?") + Ln();
// Adult wording after an N at a page break. These prompts are plain C strings, so in a sum they
// need a std::string on one side.
const char* kSpyPrompt = "Enter the # of the Evangelist you want to spy on: ";
const char* kSabotageOnPrompt = "Enter the # of the Evangelist you want to sabotage on: ";
// Adult edition only, when the listing has run to its end without an N. The general edition waits
// there with no prompt.
const char* kFinalPrompt = "Enter the # of the Evangelist you want to sabotage: ";

std::string WhoreList(Edition edition = Edition::kGeneral) {
  std::string s = kCls + kRed + Ln("Choose a Whore to do your dirty work") + Ln() +
                  Ln("0.   WHAT????  I can't afford these  whores");
  for (const char* line : {"1.   Candi                $1500", "2.   Sugar                $2500",
                           "3.   Buffy                $3500", "4.   B.J.                 $4500",
                           "5.   Leather              $5500", "6.   Sody                 $6500",
                           "7.   Missy                $7500"}) {
    s += Ln(line);
  }
  s += Ln(edition == Edition::kAdult ? "8.   Dirty Debbie         $8500"
                                     : "8.   Annie                $8500");
  s += Ln("9.   Frenchie             $9500") + Ln("10.  Diva                 $10500");
  return s;
}

std::string Entry(int slot, std::string_view handle) {
  return Ln(std::to_string(slot) + ") " + std::string(handle));
}

// --- Choosing the victim ---------------------------------------------------

TEST(ChooseSabotageVictim, NobodyElseInTheGame) {
  GameHarness h;
  const std::string sent = Play(h, " ", [&] { ChooseSabotageVictim(h.game, 1); });
  EXPECT_EQ(sent,
            kHeading + Ln("There are no other evangelists in this game!") + Ln("Press any key..."));
  EXPECT_EQ(Cash(h.P()), 1500);
  EXPECT_EQ(h.P().dailyTime, 1000);
}

// A page break comes after slot 20 only when slot 20 is listed; the general
// edition then reads the number silently, the adult edition prompts for it.
TEST(ChooseSabotageVictim, ShortListsByEdition) {
  {
    // Slot 20 is listed, so the break comes although no rival follows it. Y clears the screen, 3
    // is the victim and 0 leaves the whore list.
    GameHarness h;
    AddPlayer(h, 3, "Abel");
    AddPlayer(h, 20, "Zed");
    const std::string sent = Play(h, "Y3\r0\r", [&] { ChooseSabotageVictim(h.game, 1); });
    EXPECT_EQ(sent, kHeading + Entry(3, "Abel") + Entry(20, "Zed") + Ln("More [Y/N]") + kCls + "3" +
                        Ln() + WhoreList() + kYellow + "0" + Ln());
  }
  {
    GameHarness h(Edition::kAdult);
    AddPlayer(h, 3, "Abel");
    AddPlayer(h, 20, "Zed");
    const std::string sent = Play(h, "Y3\r0\r", [&] { ChooseSabotageVictim(h.game, 1); });
    EXPECT_EQ(sent, kHeading + Entry(3, "Abel") + Entry(20, "Zed") + Ln("More [Y/N]") + kCls +
                        kFinalPrompt + "3" + Ln() + WhoreList(Edition::kAdult) + kYellow + "0" +
                        Ln());
  }
  {
    // The attacker in slot 20: no break there.
    GameHarness h;
    AddPlayer(h, 3, "Abel");
    AddPlayer(h, 20, "Zed");
    // The attacker is left out of the list, so slot 20 prints nothing and the keys need no Y. Slot
    // 1, the harness's own player, is now a rival.
    const std::string sent = Play(h, "3\r0\r", [&] { ChooseSabotageVictim(h.game, 20); });
    EXPECT_EQ(sent, kHeading + Entry(1, "Tester") + Entry(3, "Abel") + "3" + Ln() + WhoreList() +
                        kYellow + "0" + Ln());
  }
}

// Answering N at a page break: the general edition asks with its own wording
// and then still waits for a number that replaces it; the adult edition uses
// the spy list's wording and goes straight on with the number given.
TEST(ChooseSabotageVictim, NumberGivenAtAPageBreak) {
  {
    GameHarness h;
    AddPlayer(h, 3, "Abel");
    AddPlayer(h, 20, "Zed");
    // Whore 1 draws from 10 values, and a roll of 9 gives s = 10, enough to succeed. The scandal
    // counts then show which number was used.
    h.random.Expect(10, 9);
    // q is no answer and brings the question again. After N, 0 is refused and 3 accepted; 20 then
    // replaces 3, 1 picks the whore and the space ends the result screen.
    const std::string sent = Play(h, "qN0\r3\r20\r1\r ", [&] { ChooseSabotageVictim(h.game, 1); });
    const std::string listing = kHeading + Entry(3, "Abel") + Entry(20, "Zed") + Ln("More [Y/N]") +
                                Ln("More [Y/N]") + kSabotageOnPrompt + "0" + Ln() +
                                kSabotageOnPrompt + "3" + Ln() + kCls + "20" + Ln() + WhoreList();
    EXPECT_EQ(sent.substr(0, listing.size()), listing);
    EXPECT_EQ(h.P(20).scandals, 1);  // the later number counts
    EXPECT_EQ(h.P(3).scandals, 0);
  }
  {
    GameHarness h(Edition::kAdult);
    AddPlayer(h, 3, "Abel");
    AddPlayer(h, 20, "Zed");
    h.random.Expect(10, 9);
    // One victim number is enough here: after 3 the next input, 1, already goes to the whore list.
    const std::string sent = Play(h, "N3\r1\r ", [&] { ChooseSabotageVictim(h.game, 1); });
    EXPECT_EQ(sent.substr(0, (kHeading + Entry(3, "Abel") + Entry(20, "Zed") + Ln("More [Y/N]") +
                              kSpyPrompt + "3" + Ln() + kCls + WhoreList(Edition::kAdult))
                                 .size()),
              kHeading + Entry(3, "Abel") + Entry(20, "Zed") + Ln("More [Y/N]") + kSpyPrompt + "3" +
                  Ln() + kCls + WhoreList(Edition::kAdult));
    EXPECT_EQ(h.P(3).scandals, 1);  // the victim is 3
    EXPECT_EQ(h.P(20).scandals, 0);
  }
}

// Every slot taken: breaks after 20 and 40, the rest still listed after an N.
TEST(ChooseSabotageVictim, FullRosterPagesInBothEditions) {
  for (Edition edition : {Edition::kGeneral, Edition::kAdult}) {
    const bool adult = edition == Edition::kAdult;
    GameHarness h(edition);
    for (int j = 2; j <= 50; ++j) AddPlayer(h, j, "Rev" + std::to_string(j));
    // Y at 20, N at 40 choosing 45; the general edition then reads 45 again.
    const std::string keys = adult ? "YN45\r0\r" : "YN45\r45\r0\r";
    const std::string sent = Play(h, keys, [&] { ChooseSabotageVictim(h.game, 1); });
    std::string expected = kHeading;
    for (int j = 2; j <= 20; ++j) expected += Entry(j, "Rev" + std::to_string(j));
    expected += Ln("More [Y/N]") + kCls;
    for (int j = 21; j <= 40; ++j) expected += Entry(j, "Rev" + std::to_string(j));
    // The chosen 45 has not been listed yet; the scene accepts it and still prints slots 41 to 50.
    expected += Ln("More [Y/N]") + (adult ? kSpyPrompt : kSabotageOnPrompt) + "45" + Ln() + kCls;
    for (int j = 41; j <= 50; ++j) expected += Entry(j, "Rev" + std::to_string(j));
    if (!adult) expected += "45" + Ln();
    expected += WhoreList(edition) + kYellow + "0" + Ln();
    EXPECT_EQ(sent, expected) << (adult ? "adult" : "general");
  }
}

// The list lines count towards the console's paging, so twenty rivals in
// slots 1..20 fill the page just as "More [Y/N]" is written: the console's
// own "<More>" takes a key first, then the question takes its answer.
TEST(ChooseSabotageVictim, FullFirstPageBringsTheConsolePromptToo) {
  GameHarness h;
  // Slot 1 becomes a rival too, since the attacker sits in 30. Heading, blank line, twenty entries
  // and the question make 23 lines; with nineteen entries, as in the test above, 22 lines bring no
  // console prompt.
  for (int j = 1; j <= 20; ++j) AddPlayer(h, j, "Rev" + std::to_string(j));
  AddPlayer(h, 30, "Attacker");
  const std::string sent = Play(h, " Y3\r0\r", [&] { ChooseSabotageVictim(h.game, 30); });
  std::string expected = kHeading;
  for (int j = 1; j <= 20; ++j) expected += Entry(j, "Rev" + std::to_string(j));
  // The six backspaces take the cursor back over the six characters of "<More>".
  expected += Ln("More [Y/N]") + "<More>" + std::string(6, '\b') + kCls + "3" + Ln() + WhoreList() +
              kYellow + "0" + Ln();
  EXPECT_EQ(sent, expected);
}

TEST(ChooseSabotageVictim, InvalidVictimsAreAskedAgain) {
  for (Edition edition : {Edition::kGeneral, Edition::kAdult}) {
    GameHarness h(edition);
    AddPlayer(h, 3, "Abel");
    // own number, 0, 51, an empty slot, then a rival
    const std::string sent =
        Play(h, "1\r0\r51\r7\r3\r0\r", [&] { ChooseSabotageVictim(h.game, 1); });
    std::string expected = kHeading + Entry(3, "Abel");
    if (edition == Edition::kAdult) expected += kFinalPrompt;
    expected += "1" + Ln();
    // The retry prompt belongs to the number before it: refusing 1 prints the prompt that 0
    // answers, and refusing 7 the one that 3 answers. Four refusals give four prompts.
    for (const char* typed : {"0", "51", "7", "3"}) {
      expected += kYellow + "Which player? >" + typed + Ln() + Ln();
    }
    expected += WhoreList(edition) + kYellow + "0" + Ln();
    EXPECT_EQ(sent, expected);
  }
}

// --- Hiring the whore ------------------------------------------------------

TEST(HireWhore, PromptRejectsNumbersOutsideTheList) {
  GameHarness h;
  AddPlayer(h, 2, "Rival");
  // 11 earns the rebuke, -3 is passed over with only the colour set again, and xyz reads as 0 and
  // leaves.
  const std::string sent = Play(h, "11\r-3\rxyz\r", [&] { HireWhore(h.game, 1, 2); });
  EXPECT_EQ(sent, WhoreList() + kYellow + "11" + Ln() +
                      Ln("  What?  Are you stupid?  There are only 10 whores.  Choose again!") +
                      kYellow + "-3" + Ln() + kYellow + "xyz" + Ln());
  EXPECT_EQ(Cash(h.P()), 1500);
  EXPECT_EQ(h.P().dailyTime, 1000);
}

TEST(HireWhore, FeeIsPaidOnlyWhenItIsInHand) {
  {
    GameHarness h;
    AddPlayer(h, 2, "Rival");
    SetCash(h.P(), 3499.99);
    // Read back from the record, so the check rests on the amount as stored and not on 3499.99.
    const double cash = Cash(h.P());
    const std::string sent = Play(h, "3\r ", [&] { HireWhore(h.game, 1, 2); });
    EXPECT_EQ(sent, WhoreList() + kYellow + "3" + Ln() + kYellow +
                        Ln(" You don't have enough Money!") + Ln(" Press a key to continue....."));
    EXPECT_EQ(Cash(h.P()), cash);
    EXPECT_EQ(h.P().dailyTime, 1000);
  }
  for (int roll : {8, 29}) {  // s = 9 fails, s = 30 succeeds: both pay
    GameHarness h;
    AddPlayer(h, 2, "Rival");
    SetCash(h.P(), 3500);
    // Whore 3 draws from 30 values and s is the roll plus 1, so 8 lands just under the threshold
    // of 10 and 29 is the top. The fee is due for the hiring, not for the success.
    h.random.Expect(30, roll);
    Play(h, "3\r ", [&] { HireWhore(h.game, 1, 2); });
    EXPECT_EQ(Cash(h.P()), 0);
    EXPECT_EQ(h.P().dailyTime, 985);
  }
}

TEST(HireWhore, FailureLeavesTheVictimAndTheBoardAlone) {
  GameHarness h;
  AddPlayer(h, 2, "Rival");
  SetCash(h.P(2), 9000);
  h.P(2).members = 40;
  const PlayerRecord before = h.P(2);
  h.random.Expect(10, 8);  // whore 1: only the top roll succeeds
  const std::string sent = Play(h, "1\r ", [&] { HireWhore(h.game, 1, 2); });
  EXPECT_EQ(sent, WhoreList() + kYellow + "1" + Ln() + kYellow +
                      Ln("Sorry the whore you hired got nabbed by the vice squad") +
                      Ln("No effect to other player") + Ln("Press any key to continue...."));
  EXPECT_EQ(Cash(h.P(2)), 9000);
  EXPECT_EQ(h.P(2).members, 40);
  EXPECT_EQ(h.P(2).scandals, before.scandals);
  EXPECT_EQ(MessagesFor(h.game.state, 2), 0);
  // 1500 less the $1500 fee: a failed attempt still costs the attacker the money and 15 minutes.
  EXPECT_EQ(Cash(h.P()), 0);
  EXPECT_EQ(h.P().dailyTime, 985);
  EXPECT_EQ(h.random.reseeds, 1);
}

TEST(HireWhore, SuccessScreenAndTheOneMessage) {
  GameHarness h;
  AddPlayer(h, 2, "Rival");
  SetCash(h.P(), 20000);
  PlayerRecord& v = h.P(2);
  // Less than the losses to come, so the floors show: $10000 against 4000 leaves 0, and 10 members
  // against 6 leave 0, while the screen still names the full losses. Scandals would reach 30 with
  // whore 10 but stop at 25.
  SetCash(v, 4000);
  v.members = 6;
  v.scandals = 20;
  v.righteousness = 50;
  h.random.Expect(100, 9);  // s = 10, the lowest success
  const std::string sent = Play(h, "10\r ", [&] { HireWhore(h.game, 1, 2); });
  EXPECT_EQ(sent, WhoreList() + kYellow + "10" + Ln() + kYellow + kCls + kYellow +
                      Ln("Oh man what a scandal!!!  Headline news!!") + "Rival" +
                      Ln(" Was caught in a hotel room with a local prostitute") + "10" +
                      Ln(" members have left his congregation ") +
                      "Its known he's lost at least $10000" + Ln() + Ln(" Press any key..."));
  EXPECT_EQ(Cash(v), 0);
  EXPECT_EQ(v.members, 0);
  EXPECT_EQ(v.scandals, 25);
  EXPECT_EQ(v.righteousness, -50);
  EXPECT_EQ(Cash(h.P()), 9500);
  EXPECT_EQ(h.P().dailyTime, 985);

  // An ASSERT, because the next lines read slot 0 of the board, which holds this message only if
  // one was posted.
  ASSERT_EQ(MessagesFor(h.game.state, 2), 1);
  const MessageRecord& m = h.game.state.board.slots[0];
  EXPECT_EQ(m.recipient, 2);
  EXPECT_EQ(m.text.str(), "Tester sabotaged you. Check your stats for losses");
  EXPECT_EQ(MessagesFor(h.game.state, 1), 0);
}

TEST(HireWhore, VictimRighteousnessByEdition) {
  struct Case {
    Edition edition;
    int whore;
    int16_t before, after;
  };
  // The change is 10 x whore. The general edition lowers a value above zero (990 - 50 = 940) and
  // raises zero or a negative one (-995 + 10 = -985), then holds the result within -1000..1000, so
  // 1500 - 100 = 1400 becomes 1000. The adult edition subtracts in both cases: -995 - 10 stops at
  // -1000.
  const Case cases[] = {
      {Edition::kGeneral, 1, -995, -985},
      {Edition::kAdult, 1, -995, -1000},
      {Edition::kGeneral, 10, 0, 100},
      {Edition::kAdult, 10, 0, -100},
      {Edition::kGeneral, 10, 1000, 900},
      {Edition::kGeneral, 5, 990, 940},
      {Edition::kGeneral, 10, 1500, 1000},
      {Edition::kGeneral, 10, -1500, -1000},
      // The adult edition only lowers it, floored: no cap at +1000.
      {Edition::kAdult, 10, 1500, 1400},
      {Edition::kAdult, 1, 1005, 995},
      {Edition::kAdult, 10, -1500, -1000},
  };
  for (const Case& c : cases) {
    GameHarness h(c.edition);
    AddPlayer(h, 2, "Rival");
    SetCash(h.P(), 20000);
    h.P(2).righteousness = c.before;
    // The top roll gives s = 10 x whore, which succeeds even for whore 1, where no lower roll
    // does.
    h.random.Expect(10 * c.whore, 10 * c.whore - 1);
    Play(h, std::to_string(c.whore) + "\r ", [&] { HireWhore(h.game, 1, 2); });
    EXPECT_EQ(h.P(2).righteousness, c.after) << c.before << " whore " << c.whore;
    EXPECT_EQ(h.P(2).scandals, c.whore);
  }
}

TEST(HireWhore, RefusesAVictimThatIsNotARival) {
  GameHarness h;
  AddPlayer(h, 2, "Rival");
  // 0, 51 and -7 are no slots, 1 is the attacker and 3 is empty. With no keys scripted, the call
  // must return without asking or writing anything.
  for (int victim : {0, 1, 3, 51, -7}) {
    EXPECT_EQ(Play(h, "", [&] { HireWhore(h.game, 1, victim); }), "") << victim;
  }
}

}  // namespace
}  // namespace pewq::testing
