// The church service: its screen, the time limit and the offering plate.
#include "game/church/church_test_util.h"

namespace pewq::churchtest {
namespace {

// The two editions share their titles except for hymn 4 and sermon topic 3, so each table is
// compared entry by entry and only those two must differ. Both games are loaded side by side
// because the edition is fixed when the game is built.
TEST(Service, TitleTablesByEdition) {
  GameHarness general;
  GameHarness adult(Edition::kAdult);
  LoadChurchTitles(general.game);
  LoadChurchTitles(adult.game);
  EXPECT_EQ(HymnTitles(general.game, 1), "Jesus Loves Me");
  EXPECT_EQ(HymnTitles(general.game, 3), "Just as I Give");
  EXPECT_EQ(HymnTitles(general.game, 4), "Happy Trails");
  EXPECT_EQ(SermonTopics(general.game, 3), "The Golden Rule");
  EXPECT_EQ(SermonTopics(general.game, 5), "How Much Should I Give-vuh?");
  for (int i : {1, 2, 3}) EXPECT_EQ(HymnTitles(adult.game, i), HymnTitles(general.game, i));
  for (int i : {1, 2, 4, 5}) EXPECT_EQ(SermonTopics(adult.game, i), SermonTopics(general.game, i));
  EXPECT_NE(HymnTitles(adult.game, 4), "Happy Trails");
  EXPECT_NE(SermonTopics(adult.game, 3), "The Golden Rule");
  // The adult texts are held to 60 characters without being spelled out here.
  EXPECT_LE(HymnTitles(adult.game, 4).size(), 60u);
  EXPECT_LE(SermonTopics(adult.game, 3).size(), 60u);
}

// With 14 minutes left the service closes before its menu is offered; 15 is the least that still
// allows an action. The mood is reset even so, while time and cash stay as they were.
TEST(Service, OutOfTimeAtOnce) {
  GameHarness h;
  GiveChurch(h);
  h.P().dailyTime = 14;
  h.P().serviceMood = 9;
  SetCash(h.P(), 77);
  // One key leaves the opening screen, the other answers the closing message.
  h.link->Type("  ");
  h.Run([&] {
    ChurchVisit visit;
    HoldService(h.game, 1, visit);
  });
  EXPECT_EQ(h.P().serviceMood, 0);
  EXPECT_EQ(h.P().dailyTime, 14);
  EXPECT_EQ(Cash(h.P()), 77);
  EXPECT_EQ(Screens(h.link->Sent()).back(),
            " Sorry, you're out of time for this service. Hope you \n"
            " remembered to pass the plate. hehehe\n\n Press any key...");
}

// Follows one faith healing through the redrawn menu. It takes 10 of the 500 minutes and lifts the
// mood from 0 to 2, which gives the crowd line its number.
TEST(Service, ScreenWithCrowdAndChoir) {
  GameHarness h;
  GiveChurch(h);
  h.P().dailyTime = 500;
  h.P().righteousness = -1000;
  h.random.Expect(5, 4);  // k = 11 div 4 = 2
  h.random.Expect(100, 0).Expect(10, 0).Expect(100, 0).Expect(10, 0);
  h.link->Type(" A ");  // opening screen, faith healing, its key
  h.link->Type("Z");    // not an option: the screen is drawn again
  ChurchVisit visit;
  visit.choirHymn = 2;
  // Set beforehand to show that a new service clears them. Healing could otherwise not be told
  // from a flag left over, so the 490 minutes and the mood of 2 are its real proof.
  visit.healingDone = visit.readingDone = visit.altarCallDone = true;
  // The typed keys run out while the menu waits for another, so the run ends as a lost carrier
  // instead of returning.
  EXPECT_EQ(h.RunUntilEnd([&] { HoldService(h.game, 1, visit); }), DoorEndReason::kCarrierLost);
  EXPECT_TRUE(visit.healingDone);  // cleared at the start, then used
  EXPECT_FALSE(visit.readingDone || visit.altarCallDone);
  EXPECT_EQ(h.P().serviceMood, 2);
  const auto screens = Screens(h.link->Sent());
  // In order: the opening, the menu at mood 0, the healing, the menu at mood 2, and the menu again
  // after Z.
  ASSERT_EQ(screens.size(), 5u);
  EXPECT_EQ(screens[4],
            "\n2 people shout \"AMEN!\"\n\n"
            "             * CHURCH SERVICE IN PROGRESS - 490 minutes remaining *\n\n"
            "                    The choir sings \"Just as I am\".\n\n"
            "[A] Faith Healing\n[B] Preach Sermon\n[C] Bible Reading\n[D] Have the Choir Sing\n"
            "[E] Alter Call\n[F] Beg Forgiveness\n[G] Cry\n[X] Pass the Offerin' Plate\n");
  // An unknown key costs no minutes and leaves the mood alone, so the redrawn screen matches to
  // the letter.
  EXPECT_EQ(screens[3], screens[4]);
  // Screens gives the text without colours, so the choir's green is looked for in the raw output.
  const std::string choir =
      std::string(kGreen) + "\r\n                    The choir sings \"Just as I am\".\r\n";
  EXPECT_NE(h.link->Sent().find(choir), std::string::npos);
  // Mood 0: no crowd line before the status line.
  EXPECT_EQ(screens[1].substr(0, 16), "\n\n             *");
}

// Covers both sides of each change of wording: silence at 0, a lone voice at 1, a count up to 12,
// then some, most and all of the people at 13, 14 and 15.
TEST(Service, CrowdLinesByMood) {
  const std::pair<int, std::string_view> cases[] = {
      {0, ""},
      {1, "Someone in the back shouts \"AMEN!\"\n"},
      {2, "2 people shout \"AMEN!\"\n"},
      {12, "12 people shout \"AMEN!\"\n"},
      {13,
       " Some of  the people are clapping their hands and swaying to and fro\n"
       " singing \"Jeeesssssuusss! Jeesssssussss!\"\n\n"},
      {14,
       " Most of  the people are clapping their hands and swaying to and fro\n"
       " singing \"Jeeesssssuusss! Jeesssssussss!\"\n\n"},
      {15,
       " All of  the people are clapping their hands and swaying to and fro\n"
       " singing \"Jeeesssssuusss! Jeesssssussss!\"\n\n"},
  };
  for (const auto& [mood, shown] : cases) {
    // A fresh harness for each mood keeps the earlier crowd lines out of the text before the first
    // clear.
    GameHarness h;
    h.Run([&] {
      ServiceCrowd(h.game, mood);
      h.game.output.DoorClearScreen();  // flushes
    });
    EXPECT_EQ(Screens(h.link->Sent())[0], shown) << mood;
  }
}

// The time limit is checked before an action and not during it. The sermon starts with 15 minutes,
// takes 30, and leaves the day at -15; only then does the service close.
TEST(Service, ActionAtFifteenMinutesRunsInFullThenTimeIsUp) {
  GameHarness h;
  GiveChurch(h);
  h.P().dailyTime = 15;
  h.P().bestItem = 1;
  // In order: a key for the opening, the sermon, its answer with Enter, and a key each for the two
  // pauses that follow.
  h.link->Type(" b5\r  ");
  h.Run([&] {
    ChurchVisit visit;
    HoldService(h.game, 1, visit);
  });
  EXPECT_EQ(h.P().dailyTime, -15);
  EXPECT_EQ(h.P().serviceMood, 0);  // the sermon's gain is lost
  EXPECT_NE(Screens(h.link->Sent()).back().find("out of time for this service"), std::string::npos);
}

// Nothing has raised the mood yet, so even 300 members and the highest draw multiply out to 0, and
// the general edition's floor of $50 is paid.
TEST(Service, PlateAtOnceEndsTheDay) {
  GameHarness h;
  GiveChurch(h);
  h.P().members = 300;
  h.random.Expect(10, 9);
  h.link->Type(" x ");
  h.Run([&] {
    ChurchVisit visit;
    HoldService(h.game, 1, visit);
  });
  EXPECT_EQ(Cash(h.P()), 50);
  EXPECT_EQ(h.P().dailyTime, 0);
  EXPECT_EQ(Screens(h.link->Sent()).back(),
            " This service has netted you $50\n\n Press any key...");
  // The amount alone is red, and yellow comes back only after the line has ended.
  const std::string colours = std::string(kYellow) + " This service has netted you " +
                              std::string(kRed) + "$50\r\n" + std::string(kYellow);
  EXPECT_NE(h.link->Sent().find(colours), std::string::npos);
}

// The total is members times mood times m, where bestItem 0 leaves m at 2 + draw instead of making
// it 0. For example, 120 * 15 * (11 * 10) = 198000. Scandals divide the total only when they are
// above 0 and below it: 198000 div 4 = 49500, and 100 * 5 * 5 = 2500 div 3 = 833. The floor comes
// last, 50 or, in the adult edition, 150.
TEST(Service, PlateArithmetic) {
  struct Case {
    Edition edition;
    int16_t members, mood, bestItem;
    int draw;  // m = 2 + draw, times bestItem
    int16_t scandals;
    // 198000 does not fit in 16 bits, unlike the record's own counts.
    int32_t total;
  } cases[] = {
      {Edition::kGeneral, 3, 1, 0, 0, 0, 50},         {Edition::kAdult, 3, 1, 0, 0, 0, 150},
      {Edition::kGeneral, 120, 15, 10, 9, 0, 198000}, {Edition::kGeneral, 120, 15, 10, 9, 4, 49500},
      {Edition::kAdult, 120, 15, 10, 9, 4, 49500},    {Edition::kGeneral, 100, 5, 0, 3, 3, 833},
      {Edition::kGeneral, 20, 1, 0, 0, 40, 50},     // T = 40 = scandals: no division
      {Edition::kGeneral, 20, 1, 0, 0, 39, 50},     // 40 div 39 = 1, then the floor
      {Edition::kGeneral, 100, 1, 0, 0, 200, 200},  // equal: no division, above the floor
      {Edition::kAdult, 100, 1, 0, 0, 1, 200},      // above the adult floor
      {Edition::kAdult, 70, 1, 0, 0, 0, 150},       // 140 raised to the adult floor
  };
  for (const Case& c : cases) {
    GameHarness h(c.edition);
    GiveChurch(h);
    PlayerRecord& p = h.P();
    p.members = c.members;
    p.serviceMood = c.mood;
    p.bestItem = c.bestItem;
    p.scandals = c.scandals;
    p.dailyTime = 600;
    // Starting from 1000 shows that the plate is added to the cash and does not replace it.
    SetCash(p, 1000);
    h.random.Expect(10, c.draw);
    h.link->Type(" ");
    h.Run([&] { PassThePlate(h.game, 1); });
    EXPECT_EQ(Cash(p), 1000.0 + c.total) << c.members << " " << c.scandals;
    EXPECT_EQ(p.dailyTime, 0);
    // Scandals reduce the plate but are not used up by it.
    EXPECT_EQ(p.scandals, c.scandals);
    EXPECT_EQ(h.random.reseeds, 1);
    // The line end after the digits keeps $50 from matching the start of a longer amount.
    EXPECT_NE(Plain(h.link->Sent()).find("$" + std::to_string(c.total) + "\n"), std::string::npos);
  }
}

}  // namespace
}  // namespace pewq::churchtest
