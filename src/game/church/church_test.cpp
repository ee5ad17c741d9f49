// The church menu and its after-hours events through the scripted caller.
#include "game/church/church_test_util.h"

namespace pewq::churchtest {
namespace {

// Runs the church menu and the dusting, choirboy and secretary events against scripted keys and
// queued random draws, then checks the text sent, the player record and the once-only flags. The
// order matters: GiveChurch puts the record in a known state, the test then overrides the fields
// it cares about, and keys and draws are queued before Run starts the code. Screens() returns one
// entry more than the screens drawn, so the first screen is at index 1 and the expected counts are
// one higher than the number of clears.
TEST(ChurchMenu, EnteringWithNoTimeClearsAndLeaves) {
  // Zero and a negative value are both tried because time can fall past zero: dusting the pews
  // with 40 minutes left gives -20, and the menu has to leave on that as well.
  for (int16_t left : {0, -20}) {
    GameHarness h;
    GiveChurch(h);
    h.P().dailyTime = left;
    h.Run([&] { ChurchMenu(h.game, 1); });  // no key is typed: a key wait would fail
    const auto screens = Screens(h.link->Sent());
    ASSERT_EQ(screens.size(), 2u) << left;
    EXPECT_EQ(screens[1], "") << left;
  }
}

// Pins the whole menu byte for byte, colour sequences included, so a moved colour change or a lost
// blank line fails here even when the plain text reads the same.
TEST(ChurchMenu, MenuBytes) {
  GameHarness h;
  GiveChurch(h);
  h.P().dailyTime = 735;
  h.link->Type("X");
  h.Run([&] { ChurchMenu(h.game, 1); });
  std::string expected = kCls + std::string(kYellow) + " You have 735 minutes left.\r\n\r\n";
  const std::pair<char, std::string_view> entries[] = {{'A', "] Recruit Choir"},
                                                       {'B', "] Hold a service"},
                                                       {'C', "] Make a pass at your secretary"},
                                                       {'D', "] Smack a choirboy"},
                                                       {'E', "] Dust the pews"},
                                                       {'X', "] Exit church"}};
  for (const auto& [key, text] : entries) {
    expected += std::string(kRed) + "[" + std::string(kYellow) + key + std::string(kRed) +
                std::string(text) + "\r\n";
  }
  EXPECT_EQ(h.link->Sent(), expected);
}

// Three keys draw the menu three times. The first and last menus being equal shows that an unknown
// key changes nothing on the screen, and the lower-case x must leave just as X does.
TEST(ChurchMenu, AdultLabelsAndOtherKeysRepaint) {
  GameHarness h(Edition::kAdult);
  GiveChurch(h);
  h.link->Type("q7x");
  h.Run([&] { ChurchMenu(h.game, 1); });
  const auto screens = Screens(h.link->Sent());
  ASSERT_EQ(screens.size(), 4u);  // q and 7 repaint, x leaves
  EXPECT_EQ(screens[1], screens[3]);
  EXPECT_EQ(Count(screens[1], "] Make a pass"), 0);
  EXPECT_EQ(Count(screens[1], "] Smack a choirboy"), 0);
  // The adult labels are found by their key at the start of a line, so this test does not depend
  // on their wording.
  EXPECT_EQ(Count(screens[1], "\n[C]"), 1);
  EXPECT_EQ(Count(screens[1], "\n[D]"), 1);
  EXPECT_EQ(h.P().dailyTime, 1000);
}

// Dusting takes 60 minutes even when fewer are left, so 40 becomes -20, and 990 + 25 stops at
// 1000. The menu must look at the time again after the event, or it would wait for a key that was
// not typed.
TEST(ChurchMenu, DustingIntoNegativeTimeEndsTheMenu) {
  GameHarness h;
  GiveChurch(h);
  h.P().dailyTime = 40;
  h.P().righteousness = 990;
  h.link->Type("E ");  // no key after the dusting: the menu must not come back
  h.Run([&] { ChurchMenu(h.game, 1); });
  EXPECT_EQ(h.P().dailyTime, -20);
  EXPECT_EQ(h.P().righteousness, 1000);
  EXPECT_TRUE(h.game.pewsDusted);
  const auto screens = Screens(h.link->Sent());
  ASSERT_EQ(screens.size(), 3u);
  EXPECT_EQ(screens[2],
            " For doing this good deed, your righteousness level went \n"
            " up 25 points.\n\n Press any key...");
  // Screens() gives the text without colours and with bare line feeds, so the colour changes
  // inside the sentence have to be looked for in the raw bytes.
  const std::string colours = std::string(kYellow) + " For doing this good deed, your " +
                              std::string(kRed) + "righteousness level " + std::string(kYellow) +
                              "went \r\n up" + std::string(kRed) + " 25" + std::string(kYellow) +
                              " points.\r\n";
  EXPECT_NE(h.link->Sent().find(colours), std::string::npos);
}

TEST(ChurchMenu, SecondDustingIsFree) {
  GameHarness h;
  GiveChurch(h);
  // Setting the flag by hand goes straight to the refusal, which must leave the time and the
  // righteousness at their starting values.
  h.game.pewsDusted = true;
  h.P().righteousness = 10;
  h.link->Type(" ");
  h.Run([&] { DustPews(h.game, 1); });
  EXPECT_EQ(Screens(h.link->Sent()).back(), " The pews are clean enough!\n\n Press any key...");
  EXPECT_EQ(h.P().dailyTime, 1000);
  EXPECT_EQ(h.P().righteousness, 10);
}

TEST(ChurchMenu, CaughtChoirboyRepeatsUntilTheSmack) {
  GameHarness h;
  GiveChurch(h);
  h.P().scandals = 23;
  h.P().righteousness = -990;
  // The draws serve the first three D keys: 0 and 2 get the player caught, 3 gives the smack. The
  // fourth D must draw nothing, because the smack has set choirboyDone.
  h.random.Expect(5, 0).Expect(5, 2).Expect(5, 3);
  // The space after each D answers the event's "Press any key"; without it the next D would be
  // swallowed there.
  h.link->Type("D D D D X");
  h.Run([&] { ChurchMenu(h.game, 1); });
  EXPECT_EQ(h.P().scandals, 25);  // 23 + 5 capped, twice
  EXPECT_EQ(h.P().righteousness, -1000);
  EXPECT_TRUE(h.game.choirboyDone);
  EXPECT_EQ(h.random.reseeds, 3);
  EXPECT_TRUE(h.random.Exhausted());
  EXPECT_EQ(h.P().dailyTime, 1000);

  const auto screens = Screens(h.link->Sent());
  ASSERT_EQ(screens.size(), 10u);  // menu and event, four times, then the menu
  const std::string caught =
      " You've been CAUGHT!  My, what a scandal this will make!\n"
      " I'm sure child protective services won't have any \n"
      " mercy on you\n\n\nPress any key...";
  EXPECT_EQ(screens[2], caught);
  EXPECT_EQ(screens[4], caught);
  EXPECT_EQ(screens[6],
            " You caught a choirboy singing offnote so you smack him\n"
            " After all is it not written 'Spare the rod, spoil the child?'\n"
            " Unfortunately I think you hit him too hard...his body slammed\n"
            " against the wall and the boy passed out.\n"
            " You are a real sicko. For attempting this dastardly deed,\n"
            " your righteousness level went down 25 points.\n\nPress any key...");
  EXPECT_EQ(screens[8], " There aren't any choirboys here right now.\nPress any key...");
}

// One attempt sets choirboyDone here whatever is drawn. A draw of 2 adds 5 scandals while 0 and 4
// add none, and the 25 points of righteousness are lost once, 100 down to 75, although the event
// runs twice.
TEST(ChurchMenu, AdultChoirboyIsUsedUpEitherWay) {
  struct Case {
    int draw;
    int16_t scandals;
  } cases[] = {{2, 5}, {0, 0}, {4, 0}};
  for (const Case& c : cases) {
    GameHarness h(Edition::kAdult);
    GiveChurch(h);
    h.P().righteousness = 100;
    h.random.Expect(5, c.draw);
    h.link->Type("  ");
    h.Run([&] {
      SmackChoirboy(h.game, 1);
      SmackChoirboy(h.game, 1);
    });
    EXPECT_EQ(h.P().scandals, c.scandals) << c.draw;
    EXPECT_EQ(h.P().righteousness, 75) << c.draw;
    EXPECT_TRUE(h.game.choirboyDone);
    EXPECT_TRUE(h.random.Exhausted());
    const auto screens = Screens(h.link->Sent());
    ASSERT_EQ(screens.size(), 3u);
    EXPECT_NE(screens[2].find("\nBesides, There aren't any choirboys here right now.\n"),
              std::string::npos);
    // The opening line comes first every time.
    EXPECT_EQ(screens[1].substr(0, screens[1].find('\n')),
              screens[2].substr(0, screens[2].find('\n')));
  }
}

// Answering N still costs the 35 minutes, 1000 down to 965, and sets secretaryDone, so the second
// C meets the refusal and is charged nothing more.
TEST(ChurchMenu, SecretaryRefusedCostsTimeOnceAndThenRefuses) {
  GameHarness h;
  GiveChurch(h);
  h.link->Type("C?nC ");
  h.link->Type("X");
  h.Run([&] { ChurchMenu(h.game, 1); });
  EXPECT_EQ(h.P().dailyTime, 965);
  EXPECT_TRUE(h.game.secretaryDone);
  const auto screens = Screens(h.link->Sent());
  // menu, prompt, prompt again for '?', cleared after N, menu, refusal, menu
  ASSERT_EQ(screens.size(), 8u);
  EXPECT_EQ(screens[2], screens[3]);
  EXPECT_EQ(Count(screens[2], "\n"), 9);
  // The search starts at size - 2 to step over the final line feed; otherwise it would find that
  // one and the last line of text would come out empty.
  EXPECT_EQ(screens[2].substr(screens[2].rfind('\n', screens[2].size() - 2) + 1),
            "want to Kiss your secretary?? [Y/N] \n");
  EXPECT_EQ(screens[6],
            "Sheeesh this is a church not a Kissing Booth!\n"
            "Besides..Why would your secretary to\n"
            "kiss someone like you??\n \n \n"
            "Of course you can always try again tomorrow\n \n"
            "Press any key to continue\n");
  EXPECT_NE(screens[7].find(" You have 965 minutes left."), std::string::npos);
}

TEST(ChurchMenu, SecretaryRefusalEndsWithALineEndInBothEditions) {
  for (Edition edition : {Edition::kGeneral, Edition::kAdult}) {
    GameHarness h(edition);
    GiveChurch(h);
    h.game.secretaryDone = true;
    h.link->Type(" ");
    h.Run([&] { SecretaryEvent(h.game, 1); });
    const std::string sent = h.link->Sent();
    const std::string end =
        " \r\nOf course you can always try again tomorrow\r\n \r\nPress any key to continue\r\n";
    ASSERT_GE(sent.size(), end.size());
    EXPECT_EQ(sent.substr(sent.size() - end.size()), end) << static_cast<int>(edition);
    EXPECT_EQ(h.P().dailyTime, 1000);
  }
}

// The cases sit on the borders of the draw from 100: 0 to 33, 34 to 66 and 67 to 99. In the first
// range a second draw from 10 decides the cash: 5 takes all of it, even turning a debt of -500
// into 0, and 6 leaves it alone. The last range adds 1300, so 700 becomes 2000 and -100 becomes
// 1200.
TEST(ChurchMenu, SecretaryOutcomes) {
  struct Case {
    int r;
    int s;  // -1: not drawn
    double cashBefore;
    double cashAfter;
    std::string_view shown;
  } cases[] = {
      {33, 5, -500, 0, "my son...but it will cost you\n"},
      {0, 0, 12345.5, 0, "You are forgiven"},
      {33, 6, 700, 700, "greet you with puckered lips\n \n \nPress any key to continue...\n"},
      {34, -1, 700, 700, "You shrug your shoulders and start to walk away.\n \n \n \n"},
      {66, -1, 700, 700, "Well looks like you blew it this time buddy"},
      {67, -1, 700, 2000, "This is the G rated version of Pewquest."},
      {99, -1, -100, 1200, "All I can say is you had a wonderful time\n \n \n \n"},
  };
  for (const Case& c : cases) {
    GameHarness h;
    GiveChurch(h);
    SetCash(h.P(), c.cashBefore);
    h.random.Expect(100, c.r);
    // Queued only for the scenes that draw it, since a leftover expectation would fail the
    // Exhausted check below.
    if (c.s >= 0) h.random.Expect(10, c.s);
    h.link->Type("y ");
    h.Run([&] { SecretaryEvent(h.game, 1); });
    EXPECT_EQ(Cash(h.P()), c.cashAfter) << c.r;
    EXPECT_EQ(h.P().dailyTime, 965) << c.r;
    EXPECT_EQ(h.random.reseeds, 0);
    EXPECT_TRUE(h.random.Exhausted()) << c.r;
    EXPECT_NE(Plain(h.link->Sent()).find(c.shown), std::string::npos) << c.r;
    if (c.cashAfter == 0) {
      // The six stored bytes are compared too, so the cash must be zero in its stored form and not
      // merely read back as 0.
      const std::array<uint8_t, 6> zero{};
      EXPECT_EQ(h.P().cash.Bytes(), zero);
    }
  }
}

TEST(ChurchMenu, AdultSecretaryHasNoInterruption) {
  GameHarness h(Edition::kAdult);
  GiveChurch(h);
  h.random.Expect(100, 80);
  h.link->Type("Y ");
  h.Run([&] { SecretaryEvent(h.game, 1); });
  EXPECT_EQ(Cash(h.P()), 1300);
  EXPECT_EQ(h.P().dailyTime, 965);
  const auto screens = Screens(h.link->Sent());
  ASSERT_EQ(screens.size(), 4u);
  EXPECT_EQ(Count(screens[2], "INTERRUPT"), 0);
  // Five lines of narration, three one-blank lines and the prompt.
  EXPECT_EQ(Count(screens[2], "\n"), 9);
  EXPECT_EQ(Count(screens[1], "\n"), 9);
  EXPECT_NE(screens[1].find("[Y/N] \n"), std::string::npos);
}

// Each draw runs in both editions with 500 in hand. The cash must come out the same in both; the
// line counts may differ, 11 against 14 for draw 50 and 19 against 9 for draw 90.
TEST(ChurchMenu, SecretaryScenesLineCountsByEdition) {
  // The adult scenes keep the general ones' shape, except that the missing
  // secretary takes ten lines of narration and the good time five.
  struct Case {
    Edition edition;
    int r, s;  // s = -1: not drawn
    int lines;
    double cashAfter;
  } cases[] = {
      {Edition::kGeneral, 0, 5, 12, 0},      {Edition::kAdult, 0, 5, 12, 0},
      {Edition::kGeneral, 20, 9, 15, 500},   {Edition::kAdult, 20, 9, 15, 500},
      {Edition::kGeneral, 50, -1, 11, 500},  {Edition::kAdult, 50, -1, 14, 500},
      {Edition::kGeneral, 90, -1, 19, 1800}, {Edition::kAdult, 90, -1, 9, 1800},
  };
  for (const Case& c : cases) {
    GameHarness h(c.edition);
    GiveChurch(h);
    SetCash(h.P(), 500);
    h.random.Expect(100, c.r);
    if (c.s >= 0) h.random.Expect(10, c.s);
    h.link->Type("y ");
    h.Run([&] { SecretaryEvent(h.game, 1); });
    const auto screens = Screens(h.link->Sent());
    ASSERT_EQ(screens.size(), 4u);  // prompt, scene, cleared after the scene
    // A failure prints the draw followed by 1 for the adult edition or 0 for the general one, so
    // "501" means draw 50 in the adult edition.
    EXPECT_EQ(Count(screens[2], "\n"), c.lines) << c.r << (c.edition == Edition::kAdult);
    EXPECT_EQ(screens[2].back(), '\n');
    EXPECT_EQ(Cash(h.P()), c.cashAfter) << c.r;
    EXPECT_EQ(h.P().dailyTime, 965);
  }
}

}  // namespace
}  // namespace pewq::churchtest
