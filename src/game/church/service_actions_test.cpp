// The service's seven actions, each through the scripted caller.
#include "game/church/church_test_util.h"

namespace pewq::churchtest {
namespace {

// --- Faith healing ---

TEST(FaithHealing, RighteousPreacherDrivesMembersOut) {
  GameHarness h;
  GiveChurch(h);
  // Righteousness above zero takes the walkout branch: a third of the members leaves on each call,
  // in whole numbers. 100 / 3 is 33, leaving 67, and 67 / 3 is 22, leaving 45.
  h.P().righteousness = 1;
  h.P().members = 100;
  ChurchVisit visit;
  // One key for each of the two "Press any key" prompts. The visit is shared by both calls, so a
  // flag set by the first would show up in the second.
  h.link->Type("  ");
  h.Run([&] {
    FaithHealing(h.game, 1, visit);
    FaithHealing(h.game, 1, visit);  // not used up: it happens again
  });
  EXPECT_EQ(h.P().members, 45);  // 100 - 33 - 22
  // Being thrown out still costs the action's 10 units of time, twice here, from the 1000 a fresh
  // harness player has.
  EXPECT_EQ(h.P().dailyTime, 980);
  EXPECT_FALSE(visit.healingDone);
  EXPECT_EQ(h.P().serviceMood, 0);
  // The output is split at screen clears, so index 0 holds what came before the first clear and
  // index 1 is the first screen the action draws.
  const auto screens = Screens(h.link->Sent());
  EXPECT_EQ(screens[1],
            " You're supposed to be a righteous preacher! \n"
            "33 members of your congregation walked out in disgust!\n\nPress any key...");
  // The raw bytes are searched here because the count sits between two colour codes, which the
  // plain screen text does not show.
  EXPECT_NE(h.link->Sent().find(std::string(kRed) + "22" + std::string(kYellow) + " members"),
            std::string::npos);
}

// The rows fit one formula: (hundreds of negative righteousness + 1) / max(j, 1) in whole numbers,
// capped at 4. For -1000 and j = 3 that is 11 / 3 = 3; for -199 and j = 2 it is 2 / 2 = 1; for
// -1000 and j = 2 it is 11 / 2 = 5, cut to 4. A draw of 0 must act as 1, or the division would
// fail.
TEST(FaithHealing, DivisionsAndCap) {
  struct Case {
    int16_t righteousness;
    int j;
    int healed;
  } cases[] = {
      {0, 2, 0},     {0, 3, 0},     {0, 4, 0},     {0, 0, 1},     {0, 1, 1},
      {-1000, 0, 4}, {-1000, 1, 4}, {-1000, 2, 4}, {-1000, 3, 3}, {-1000, 4, 2},
      {-150, 0, 2},  {-199, 2, 1},  {-300, 2, 2},
  };
  for (const Case& c : cases) {
    GameHarness h;
    GiveChurch(h);
    h.P().righteousness = c.righteousness;
    h.P().serviceMood = 3;
    // Draws are scripted in call order as a range and the value to return, so changing the order
    // or the range of a draw in the action breaks the test. The draw out of 5 is the divisor and
    // comes before any healing.
    h.random.Expect(5, c.j);
    // Each healing takes two draws, first the person out of 100 and then the ailment out of 10.
    // The values do not matter in this test, but the number of pairs does.
    for (int i = 0; i < c.healed; ++i) h.random.Expect(100, 50).Expect(10, 0);
    ChurchVisit visit;
    h.link->Type(" ");
    h.Run([&] { FaithHealing(h.game, 1, visit); });
    const std::string screen = Screens(h.link->Sent())[1];
    EXPECT_EQ(Count(screen, " Hall-a-LEW-yah!\n"), c.healed) << c.righteousness << "/" << c.j;
    // The "lack experience" line is the zero case and must not appear beside a successful healing.
    EXPECT_EQ(Count(screen, "Unfortunately, you lack experience...\n"), c.healed == 0 ? 1 : 0);
    EXPECT_EQ(h.P().serviceMood, 3 + c.healed);
    // One pause of 100 follows each healed line, so a call that heals nobody must not pause at
    // all.
    EXPECT_EQ(h.clock.pauses, std::vector<int>(static_cast<std::size_t>(c.healed), 100));
    // Healing nobody still uses up the action for this service, unlike the walkout of a righteous
    // preacher.
    EXPECT_TRUE(visit.healingDone);
    EXPECT_EQ(h.P().dailyTime, 990);
    EXPECT_EQ(h.random.reseeds, 1);
    EXPECT_TRUE(h.random.Exhausted());
  }
}

TEST(FaithHealing, HealedLinesAndOnlyOncePerService) {
  GameHarness h;
  GiveChurch(h);
  h.P().righteousness = -1000;
  h.P().serviceMood = 14;
  // With righteousness -1000 a divisor of 1 gives 11 healings, so the cap of 4 decides how many
  // draw pairs follow.
  h.random.Expect(5, 1);
  // The first number picks the person: 10 is still the ex-prostitute while 11 is already the
  // little girl, which pins that boundary. The second picks the ailment counted from zero, so 0 is
  // ailment 1 and 9 is ailment 10.
  const std::pair<int, int> draws[] = {{60, 5}, {10, 0}, {11, 9}, {49, 4}};
  for (auto [p, q] : draws) h.random.Expect(100, p).Expect(10, q);
  ChurchVisit visit;
  h.link->Type("  ");
  h.Run([&] {
    FaithHealing(h.game, 1, visit);
    FaithHealing(h.game, 1, visit);
  });
  // Four healings would take the mood from 14 to 18; it stops at 15.
  EXPECT_EQ(h.P().serviceMood, 15);
  // The refused second call is charged 10 as well, although it heals nobody and takes no draws.
  EXPECT_EQ(h.P().dailyTime, 980);
  const auto screens = Screens(h.link->Sent());
  ASSERT_EQ(screens.size(), 3u);
  EXPECT_EQ(screens[1],
            "Good idea! There's nothing like curing a few psychosomatic illnesses\n"
            "to bring in the big bucks at offering time!\n\n"
            "An old geezer is healed of blindness! Hall-a-LEW-yah!\n"
            "An ex-prostitute is healed of rheumatoid arthritis! Hall-a-LEW-yah!\n"
            "A little girl is healed of suicidal tendencies! Hall-a-LEW-yah!\n"
            "A teenager is healed of a painful broken leg! Hall-a-LEW-yah!\n"
            "\nPress any key...");
  EXPECT_NE(h.link->Sent().find("An old geezer is healed of " + std::string(kRed) + "blindness" +
                                std::string(kYellow) + "! Hall-a-LEW-yah!\r\n"),
            std::string::npos);
  EXPECT_EQ(screens[2], " There aren't any broken bodies left to heal! \n\nPress any key...");
}

TEST(FaithHealing, AdultEditionShowsItsOwnAilments) {
  GameHarness h(Edition::kAdult);
  GiveChurch(h);
  h.P().righteousness = -1000;
  h.random.Expect(5, 1);
  // A little girl drawn with each replaced ailment.
  for (int q : {1, 2, 4, 5}) h.random.Expect(100, 15).Expect(10, q);
  ChurchVisit visit;
  // Four healings share a single prompt at the end, so one key is enough.
  h.link->Type(" ");
  h.Run([&] { FaithHealing(h.game, 1, visit); });
  const std::string screen = Screens(h.link->Sent())[1];
  EXPECT_EQ(Count(screen, "A little girl is healed of "), 4);
  // These are general-edition texts for the same four draws. The "of " and "!" around each one
  // make the match cover the whole ailment, not part of a longer one.
  for (std::string_view general : {"aids", "cancer", "a painful broken leg", "blindness"}) {
    EXPECT_EQ(Count(screen, std::string("of ") + std::string(general) + "!"), 0) << general;
  }
}

TEST(FaithHealing, AilmentTablesByEdition) {
  GameHarness general;
  GameHarness adult(Edition::kAdult);
  // Ailments are numbered 1 to 10 here, one more than the draw that selects them. Checking both
  // ends catches a table shifted by one.
  EXPECT_EQ(AilmentTexts(general.game, 1), "rheumatoid arthritis");
  EXPECT_EQ(AilmentTexts(general.game, 10), "suicidal tendencies");
  for (int q = 1; q <= 10; ++q) {
    // The editions share the other five entries, so the comparison must fail for those as well as
    // succeed for these.
    const bool replaced = q == 2 || q == 3 || q == 5 || q == 6 || q == 9;
    EXPECT_EQ(AilmentTexts(adult.game, q) != AilmentTexts(general.game, q), replaced) << q;
    EXPECT_FALSE(AilmentTexts(adult.game, q).empty()) << q;
  }
}

// --- Sermon ---

TEST(Sermon, RefusedWithoutOrdination) {
  // A fresh harness player lacks the needed item; the other sermon tests set bestItem to 1 to get
  // past this check. The refusal comes before anything is charged or counted, so both time and
  // sermonCount stay as they were.
  GameHarness h;
  GiveChurch(h);
  ChurchVisit visit;
  h.link->Type(" ");
  h.Run([&] { PreachSermon(h.game, 1, visit); });
  EXPECT_EQ(h.link->Sent().find('\f'), std::string::npos);  // the screen is not cleared
  EXPECT_EQ(Plain(h.link->Sent()),
            "Who's going to listen to you? You're not even an\n"
            "ordained minister!\n");
  EXPECT_EQ(visit.sermonCount, 0);
  EXPECT_EQ(h.P().dailyTime, 1000);
}

// The gain is (hundreds of righteousness x topic weight) div 10 + 1. The weight is the topic
// number for a crooked preacher and 6 minus it for a righteous one: -1000 with topic 3 gives 10 x
// 3 / 10 + 1 = 4, and 1000 with topic 5 gives 10 x 1 / 10 + 1 = 2. A singing choir brings the gain
// to 0, each drink takes off 1, and the result stops at 0. The verdict follows the final gain: 5
// and up is "really", 2 to 4 "somewhat", below that "not really".
TEST(Sermon, Scores) {
  struct Case {
    int16_t righteousness;
    int topic;
    int16_t hymn;
    int16_t drinks;
    int gain;
    std::string_view verdict;
    std::string_view remark;  // "" when none
  } cases[] = {
      {-1000, 5, 0, 0, 6, "really", ""},
      {1000, 5, 0, 0, 2, "somewhat", ""},
      {1000, 1, 0, 0, 6, "really", ""},
      {0, 5, 0, 0, 1, "not really", ""},
      {-450, 4, 0, 0, 2, "somewhat", ""},  // (4 * 4) div 10 + 1
      {-1000, 3, 0, 0, 4, "somewhat", ""},
      {-1000, 4, 0, 0, 5, "really", ""},
      {-1000, 5, 2, 0, 0, "not really",
       " They could hardly hear you with the choir making all that noise."},
      {-1000, 5, 2, 1, 0, "not really", " You should lay off the booze before preaching."},
      {-1000, 5, 0, 1, 5, "really", " You should lay off the booze before preaching."},
      {-1000, 1, 0, 9, 0, "not really", " You should lay off the booze before preaching."},
  };
  for (const Case& c : cases) {
    GameHarness h;
    GiveChurch(h);
    PlayerRecord& p = h.P();
    p.bestItem = 1;
    p.righteousness = c.righteousness;
    p.drinks = c.drinks;
    p.serviceMood = 5;
    ChurchVisit visit;
    // The hymn lives in the visit and not in the player record, which is how an earlier choir
    // choice reaches the sermon. When the choir sings and the preacher has been drinking, the
    // booze remark wins and the choir remark is not shown.
    visit.choirHymn = c.hymn;
    // The topic is read as a line ended by Enter; the trailing space answers the closing prompt.
    h.link->Type(std::to_string(c.topic) + "\r ");
    h.Run([&] { PreachSermon(h.game, 1, visit); });
    const std::string screen = Screens(h.link->Sent())[1];
    const std::string verdict = " The congregation was " + std::string(c.verdict) +
                                " impressed with your sermon about " +
                                SermonTopics(h.game, c.topic) + " .\n\n";
    EXPECT_NE(screen.find(verdict), std::string::npos) << c.righteousness << "/" << c.topic;
    EXPECT_EQ(p.serviceMood, std::min(15, 5 + c.gain)) << c.righteousness << "/" << c.topic;
    if (c.remark.empty()) {
      EXPECT_EQ(Count(h.link->Sent(), kBlinkRed), 1);  // colour set, nothing written in it
      // Without a remark its line is still written, empty, which accounts for the extra newline
      // before the prompt.
      EXPECT_NE(screen.find(" .\n\n\nPress any key..."), std::string::npos);
    } else {
      EXPECT_NE(h.link->Sent().find(std::string(kBlinkRed) + std::string(c.remark) + "\r\n"),
                std::string::npos);
    }
    EXPECT_EQ(p.dailyTime, 970);
    EXPECT_EQ(p.members, 50);  // the first sermon of the visit drives nobody out
    EXPECT_EQ(visit.sermonCount, 1);
  }
}

TEST(Sermon, TopicMenuIronyAndReprompts) {
  GameHarness h;
  GiveChurch(h);
  h.P().bestItem = 1;
  // Drinks above zero together with topic 2, Alcoholism, bring out the ironic remark.
  h.P().drinks = 2;
  ChurchVisit visit;
  // A number out of range and a letter are both turned down, then 2 is accepted. The retries stay
  // on the same screen, so the menu appears once, unlike the excuse menu further down.
  h.link->Type("9\rx\r2\r ");
  h.Run([&] { PreachSermon(h.game, 1, visit); });
  const std::string screen = Screens(h.link->Sent())[1];
  EXPECT_EQ(screen.substr(0, screen.find("Gee")),
            " What topic would you like to preach about? \n\n"
            " [1] Drug Abuse\n [2] Alcoholism\n [3] The Golden Rule\n [4] I Spoke to Jesus\n"
            " [5] How Much Should I Give-vuh?\n\n"
            "9\n Why not try one of the above topics (1 - 5)? \n"
            "x\n Why not try one of the above topics (1 - 5)? \n"
            "2\n\n");
  EXPECT_NE(screen.find("Gee, that's ironic.\n\n The congregation was not really impressed"),
            std::string::npos);
  EXPECT_EQ(Count(screen, "OK."), 0);
}

// From the second sermon of a visit on, a tenth of the members in whole numbers leaves, times the
// number of this sermon. With 1000 members and two sermons before, that is 100 x 3 = 300. The loss
// is held to all but one, and an empty church must stay at 0 and not drop to -1.
TEST(Sermon, RepeatedSermonsDriveMembersOut) {
  struct Case {
    int16_t members;
    int16_t sermonsBefore;
    int16_t walked;
  } cases[] = {
      {250, 1, 50},  // 25 x 2
      {5, 1, 0},     // still reported, with the number 0
      {10, 10, 9},   // 1 x 11 is more than there are: all but one
      {0, 3, 0},    {1000, 2, 300},
  };
  for (const Case& c : cases) {
    GameHarness h;
    GiveChurch(h);
    h.P().bestItem = 1;
    h.P().members = c.members;
    ChurchVisit visit;
    // Presetting the counter stands for the earlier sermons without having to play them. The count
    // used in the sum includes the current one, so 1 before means a factor of 2.
    visit.sermonCount = c.sermonsBefore;
    h.link->Type("1\r ");
    h.Run([&] { PreachSermon(h.game, 1, visit); });
    EXPECT_EQ(h.P().members, c.members - c.walked) << c.members;
    // The green follows the blinking red of the booze line's colour: it
    // switches the blinking off.
    EXPECT_NE(
        h.link->Sent().find(std::string(kBlinkRed) + "\x1b[0;1;32m" + std::to_string(c.walked) +
                            " members got bored and walked out.\r\n"),
        std::string::npos)
        << c.members;
    EXPECT_EQ(visit.sermonCount, c.sermonsBefore + 1);
  }
}

// --- Bible reading ---

TEST(BibleReading, NoBibleIsUsedUpToo) {
  GameHarness h;
  GiveChurch(h);
  // Item 1 is enough to preach but not to read; the reading tests that succeed use 2.
  h.P().bestItem = 1;
  ChurchVisit visit;
  h.link->Type("  ");
  h.Run([&] {
    BibleReading(h.game, 1, visit);
    BibleReading(h.game, 1, visit);
  });
  // The two calls cost 5 between them. The first failed attempt marks the reading as done, so the
  // second gets the "already tried" text and no new search for a bible.
  EXPECT_EQ(h.P().dailyTime, 995);
  const auto screens = Screens(h.link->Sent());
  ASSERT_EQ(screens.size(), 3u);
  EXPECT_EQ(screens[1],
            " You search your pockets in vain. Seems you have no bible.\n"
            " Gawd, how embarrasing! \n\n Press any key...");
  EXPECT_EQ(screens[2], " You already tried that. Think of something else.\n\n Press any key...");
}

TEST(BibleReading, CrookedReaderBoresThem) {
  // Those who leave number members / (2 x max(draw, 1)): for 100 members a draw of 3 gives 100 / 6
  // = 16 and a draw of 4 gives 100 / 8 = 12. Draws 0 and 1 both give 50, so a zero draw must not
  // reach the division.
  const std::pair<int, int16_t> cases[] = {{0, 50}, {1, 50}, {3, 16}, {4, 12}};
  for (auto [draw, walked] : cases) {
    GameHarness h;
    GiveChurch(h);
    // Righteousness is left at the harness default, which takes the boring branch; the followers
    // test below sets it above zero.
    h.P().bestItem = 2;
    h.P().members = 100;
    h.random.Expect(5, draw);
    ChurchVisit visit;
    h.link->Type(" ");
    h.Run([&] { BibleReading(h.game, 1, visit); });
    EXPECT_EQ(h.P().members, 100 - walked);
    // The boring branch reseeds the generator once, while the followers branch does not, so the
    // two must not be merged without keeping that difference.
    EXPECT_EQ(h.random.reseeds, 1);
    EXPECT_EQ(Screens(h.link->Sent())[1],
              " You read from the Holy Bible.\n\n " + std::to_string(walked) +
                  " members of your congregation got bored and walked out.\n\n Press any key...");
    EXPECT_EQ(h.P().dailyTime, 1000);
  }
}

// Followers are the hundreds of righteousness / max(draw, 1): 1000 with a draw of 3 gives 10 / 3 =
// 3. For 250 and a draw of 4 the division gives 0 and is raised to 1, but 50 has no full hundred
// and stays at 0, which selects the other message.
TEST(BibleReading, FollowersPluralAndSingular) {
  struct Case {
    Edition edition;
    int16_t righteousness;
    int draw;
    int followers;  // 0: not much of a preacher
  } cases[] = {
      {Edition::kGeneral, 250, 0, 2},  {Edition::kGeneral, 250, 1, 2},
      {Edition::kGeneral, 250, 2, 1},  {Edition::kGeneral, 250, 4, 1},
      {Edition::kGeneral, 50, 3, 0},   {Edition::kGeneral, 1000, 0, 10},
      {Edition::kGeneral, 1000, 3, 3}, {Edition::kAdult, 1000, 6, 1},
      {Edition::kAdult, 600, 6, 1},
  };
  for (const Case& c : cases) {
    GameHarness h(c.edition);
    GiveChurch(h);
    h.P().bestItem = 2;
    h.P().righteousness = c.righteousness;
    h.P().serviceMood = 4;
    // The edition changes the range of the draw, 7 for adult and 5 for general, so a larger
    // divisor such as 6 is possible in the adult edition.
    h.random.Expect(c.edition == Edition::kAdult ? 7 : 5, c.draw);
    ChurchVisit visit;
    h.link->Type(" ");
    h.Run([&] { BibleReading(h.game, 1, visit); });
    std::string line;
    if (c.followers == 0) {
      line = " But you're not much of a preacher.\n";
    } else {
      line = " " + std::to_string(c.followers) +
             (c.followers == 1 ? " sucker is " : " suckers are ") +
             "actually following along. Nice work!\n";
    }
    EXPECT_EQ(Screens(h.link->Sent())[1],
              " You read from the Holy Bible.\n" + line + "\n Press any key...")
        << c.righteousness << "/" << c.draw;
    EXPECT_EQ(h.P().serviceMood, std::min(15, 4 + c.followers));
    EXPECT_EQ(h.random.reseeds, 0);
    EXPECT_TRUE(visit.readingDone);
  }
}

// --- The choir's song ---

TEST(ChoirSing, NoChoir) {
  // The player has no choir by default. The refusal costs no time, and its cleared screen ends
  // without the usual prompt text.
  GameHarness h;
  GiveChurch(h);
  ChurchVisit visit;
  h.link->Type(" ");
  h.Run([&] { ChoirSing(h.game, 1, visit); });
  EXPECT_EQ(Screens(h.link->Sent())[1], " You don't have a choir!\n\n");
  EXPECT_EQ(h.P().dailyTime, 1000);
}

// A choice costs 5 units of time and the result is held at 0, so 3 becomes 0 and a balance already
// at -8 is raised to 0. Numbers outside 0 to 4 prompt again, but an empty line and a letter both
// read as 0, which is a valid answer here.
TEST(ChoirSing, ChoosingAHymn) {
  struct Case {
    std::string keys;
    int16_t timeBefore;
    int16_t hymn;
    int16_t timeAfter;
    int prompts;
  } cases[] = {
      {"3\r ", 100, 3, 95, 1},
      {"7\r-1\r4\r ", 100, 4, 95, 3},
      {"\r ", 3, 0, 0, 1},  // an empty answer silences the choir; time not below 0
      {"x\r ", -8, 0, 0, 1},
  };
  for (const Case& c : cases) {
    GameHarness h;
    GiveChurch(h);
    h.P().choir = 5;
    h.P().dailyTime = c.timeBefore;
    ChurchVisit visit;
    // Starting with a hymn already playing proves that answer 0 replaces it and does not just
    // leave the field alone.
    visit.choirHymn = 2;
    h.link->Type(c.keys);
    h.Run([&] { ChoirSing(h.game, 1, visit); });
    EXPECT_EQ(visit.choirHymn, c.hymn) << c.keys;
    EXPECT_EQ(h.P().dailyTime, c.timeAfter) << c.keys;
    const std::string screen = Screens(h.link->Sent())[1];
    EXPECT_EQ(Count(screen, "(0 - 4  ?) "), c.prompts) << c.keys;
    EXPECT_EQ(screen.substr(0, screen.find("(0 - 4")),
              " What would you like the choir to sing?\n\n [0] Shut up choir\n"
              " [1] Jesus Loves Me\n [2] Just as I am\n [3] Just as I Give\n [4] Happy Trails\n\n");
    EXPECT_NE(screen.find(c.hymn == 0 ? "\n The Choir is now silent.\n\n Press any key..."
                                      : "\n Ah, that's a lovely song.\n\n Press any key..."),
              std::string::npos);
  }
}

// --- Altar call ---

TEST(AltarCall, NeedsMusicAndWorksOncePerService) {
  GameHarness h;
  GiveChurch(h);
  ChurchVisit visit;
  // One draw serves three calls: neither the call without music nor the repeated one may draw. The
  // range of 10 is the street number GiveChurch sets, as the table in the next test shows by
  // varying it.
  h.random.Expect(10, 0);
  h.link->Type("   ");
  h.Run([&] {
    AltarCall(h.game, 1, visit);
    // Being refused for lack of music must not use up the altar call, or choosing a hymn
    // afterwards would be pointless.
    EXPECT_FALSE(visit.altarCallDone);
    visit.choirHymn = 4;
    AltarCall(h.game, 1, visit);
    AltarCall(h.game, 1, visit);
  });
  const auto screens = Screens(h.link->Sent());
  ASSERT_EQ(screens.size(), 4u);
  EXPECT_EQ(screens[1],
            " No one comes forward. Perhaps a little music would help...\n\n\nPress any key...");
  EXPECT_EQ(screens[2],
            " As the choir sings Happy Trails,\n"
            " you call the sinners to the alter to be healed-duh!\n\n"
            " The congregation pairs off for a square dance....Sheesh\n"
            " Don't you think this is the wrong kind of song for a church?\n\nPress any key...");
  EXPECT_EQ(screens[3],
            "You start to call the sinners to the alter to be healed-duh, then you\n"
            "realize that you already did that. The congregation looks bored.\n\nPress any key...");
  EXPECT_TRUE(visit.altarCallDone);
  // All three calls are free of charge, in contrast to most of the other actions here.
  EXPECT_EQ(h.P().dailyTime, 1000);
  EXPECT_NE(h.link->Sent().find(kCls + " As the choir sings " + std::string(kMagenta) +
                                "Happy Trails,\r\n" + std::string(kYellow)),
            std::string::npos);
}

// In these rows the people who come forward are the draw plus 10 for hymns 2 and 3, so 2 gives 12
// and 20 gives 30, and the draw plus 11 for hymn 1. Hymn 2 adds them as members if there is room,
// and hymn 3 turns them into cash: 30 x (50 - 1) x 10 = 14700, with a factor of 15 in place of 10
// for the adult edition. On street 1 the middle factor is 0, so nothing is given.
TEST(AltarCall, ByHymn) {
  struct Case {
    Edition edition;
    int16_t hymn, street, members, choir;
    int draw;
    int16_t membersAfter;
    double cashAfter;
    std::string_view shown;
  } cases[] = {
      {Edition::kGeneral, 1, 10, 50, 0, 4, 50, 100,
       "15 little kiddies come forward. Since they don't have any\n"
       "money to give, you ignore them.\n"},
      {Edition::kGeneral, 2, 20, 150, 45, 2, 150, 100,
       "12 glassy-eyed morons step forward, eager to give their hearts\n"
       "and minds to Geez-us. It's a real shame you don't have room for them\n"
       "in your church...\n"},
      {Edition::kGeneral, 2, 20, 150, 38, 2, 162, 100,
       "12 glassy-eyed morons step forward, eager to give their hearts\n"
       "and minds to Geez-us. Your church now has 12 new members!\n"},
      {Edition::kGeneral, 2, 20, 150, 39, 2, 150, 100, "don't have room"},  // 11 seats for 12
      {Edition::kGeneral, 3, 50, 50, 0, 20, 50, 14800,
       "30 glassy-eyed morons step forward. As they reach the\n"
       "alter, they are overcome with an irresistable urge to\n"
       "give-vuh! They leave $14700 and return to their pews.\nPraise Gawd!\n"},
      {Edition::kAdult, 3, 50, 50, 0, 20, 50, 22150, "They leave $22050 and return"},
      {Edition::kGeneral, 3, 1, 50, 0, 0, 50, 100, "They leave $ 0 and return"},
      {Edition::kGeneral, 4, 5, 50, 0, 4, 50, 100, "square dance"},
  };
  for (const Case& c : cases) {
    GameHarness h(c.edition);
    GiveChurch(h);
    PlayerRecord& p = h.P();
    p.churchStreet = c.street;
    p.members = c.members;
    // The choir takes up seats as well. 150 members, 38 singers and 12 newcomers fill exactly 200;
    // with 39 singers it would be 201, and then the whole group is turned away instead of being
    // split.
    p.choir = c.choir;
    SetCash(p, 100);
    // The street number is the range of the draw. It is consumed for hymn 4 too, although the
    // square dance shows no number.
    h.random.Expect(c.street, c.draw);
    ChurchVisit visit;
    visit.choirHymn = c.hymn;
    h.link->Type(" ");
    h.Run([&] { AltarCall(h.game, 1, visit); });
    EXPECT_EQ(p.members, c.membersAfter) << c.hymn << "/" << c.choir;
    EXPECT_EQ(Cash(p), c.cashAfter) << c.hymn << "/" << c.street;
    EXPECT_NE(Plain(h.link->Sent()).find(c.shown), std::string::npos) << c.hymn << "/" << c.street;
    EXPECT_EQ(h.random.reseeds, 0);
    EXPECT_TRUE(visit.altarCallDone);
  }
}

TEST(AltarCall, AdultLineCounts) {
  for (int16_t hymn : {1, 4}) {
    GameHarness h(Edition::kAdult);
    GiveChurch(h);
    h.random.Expect(10, 0);
    ChurchVisit visit;
    visit.choirHymn = hymn;
    h.link->Type(" ");
    h.Run([&] { AltarCall(h.game, 1, visit); });
    // That makes four lines of its own for hymn 1 (3 + 4 + 1 = 8) and one for hymn 4 (3 + 1 + 1 =
    // 5).
    const std::string screen = Screens(h.link->Sent())[1];
    // Two opening lines and a blank, the hymn's lines, a blank, the prompt.
    EXPECT_EQ(Count(screen, "\n"), hymn == 1 ? 8 : 5) << hymn;
  }
}

// --- Begging forgiveness ---

TEST(BegForgiveness, NothingToForgive) {
  // With no scandals the action ends before the excuse menu, so a single key suffices and no time
  // is charged.
  GameHarness h;
  GiveChurch(h);
  h.link->Type(" ");
  h.Run([&] { BegForgiveness(h.game, 1); });
  EXPECT_EQ(Screens(h.link->Sent())[1],
            " Beg forgiveness for what? You haven't done anything!\n\n"
            " Press any key to continue the Lord's work...");
  EXPECT_EQ(h.P().dailyTime, 1000);
}

// The scandals removed are (3 - excuse) x (righteousness / 200) + 1, not below 0. For 1000 and
// excuse 1 that is 2 x 5 + 1 = 11, so 20 becomes 9; excuse 4 gives -5 + 1 and removes nothing.
// Negative righteousness flips the order, making excuse 5 the best. The division must cut towards
// zero: at 199 and -199 the factor is 0 and any excuse removes 1, while rounding -199 down to -1
// would change the last two results. Scandals stop at 0.
TEST(BegForgiveness, ByExcuse) {
  struct Case {
    int16_t righteousness;
    int choice;
    int16_t scandals;
    int16_t after;
  } cases[] = {
      {1000, 1, 20, 9},  {1000, 2, 20, 14}, {1000, 3, 20, 19}, {1000, 4, 20, 20},
      {1000, 5, 20, 20}, {1000, 1, 5, 0},   {-1000, 5, 20, 9}, {-1000, 1, 20, 20},
      {199, 1, 20, 19},  {199, 5, 20, 19},  {-199, 2, 20, 19}, {-199, 4, 20, 19},
      {400, 2, 1, 0},
  };
  for (const Case& c : cases) {
    GameHarness h;
    GiveChurch(h);
    h.P().righteousness = c.righteousness;
    h.P().scandals = c.scandals;
    h.link->Type(std::to_string(c.choice) + "\r ");
    h.Run([&] { BegForgiveness(h.game, 1); });
    EXPECT_EQ(h.P().scandals, c.after) << c.righteousness << "/" << c.choice;
    EXPECT_EQ(h.P().dailyTime, 990);
  }
}

TEST(BegForgiveness, ExcuseMenuRedrawnUntilValid) {
  GameHarness h;
  GiveChurch(h);
  h.P().scandals = 3;
  // Both 0 and 6 lie just outside the valid range. Each rejected answer clears the screen and
  // draws the menu again, which is why three menu screens follow.
  h.link->Type("0\r6\r3\r ");
  h.Run([&] { BegForgiveness(h.game, 1); });
  const auto screens = Screens(h.link->Sent());
  ASSERT_EQ(screens.size(), 5u);
  const std::string menu =
      " OK, what excuse will you give your congregation?\n\n"
      "[1 ] I was wrong. Please forgive me.\n"
      "[2 ] It's all a lie, made up by a rival evangelist.\n"
      "[3 ] I dunno. It just sorta happened...\n"
      "[4 ] The Devil made me do it!\n"
      "[5 ] I made a mistake.\n";
  EXPECT_EQ(screens[2], menu + "0\n");
  EXPECT_EQ(screens[3], menu + "6\n");
  EXPECT_EQ(screens[4], menu +
                            "3\n\n You plead with the congregation. Think it'll do any good?\n\n"
                            " Press any key to continue the Lord's work...");
  // Excuse 3 has a weight of 0, so it removes exactly 1 whatever the righteousness. The two
  // rejected answers add nothing to the charge of 10.
  EXPECT_EQ(h.P().scandals, 2);
  EXPECT_EQ(h.P().dailyTime, 990);
}

// --- Crying ---

TEST(Cry, Bounds) {
  struct Case {
    Edition edition;
    int16_t bestItem, scandals;
    int draw;  // -1: no draw
    int16_t after, timeAfter;
  } cases[] = {
      {Edition::kGeneral, 3, 2, 0, 0, 970},   {Edition::kGeneral, 3, 20, 9, 8, 970},
      {Edition::kGeneral, 10, 13, 9, 1, 970}, {Edition::kGeneral, 3, 0, 5, 0, 970},
      {Edition::kAdult, 3, 20, 14, 3, 970},   {Edition::kGeneral, 2, 20, -1, 20, 998},
      {Edition::kAdult, 0, 5, -1, 5, 998},
  };
  for (const Case& c : cases) {
    GameHarness h(c.edition);
    GiveChurch(h);
    h.P().bestItem = c.bestItem;
    h.P().scandals = c.scandals;
    // A draw is scripted just for the rows that can cry, so a failed attempt that touched the
    // generator would be caught, as would a reseed.
    if (c.draw >= 0) h.random.Expect(c.edition == Edition::kAdult ? 15 : 10, c.draw);
    h.link->Type(" ");
    h.Run([&] { Cry(h.game, 1); });
    EXPECT_EQ(h.P().scandals, c.after) << c.scandals << "/" << c.draw;
    EXPECT_EQ(h.P().dailyTime, c.timeAfter);
    EXPECT_EQ(h.random.reseeds, c.draw >= 0 ? 1 : 0);
    EXPECT_TRUE(h.random.Exhausted());
    EXPECT_EQ(Screens(h.link->Sent())[1],
              c.draw >= 0
                  ? " Holding the handkerchief to your eyes, the tears come \n"
                    " easily. You see some sympathetic faces in the crowd.\n\n Press any key..."
                  : " Try as you might, you just can't bring tears to your eyes.\n\n"
                    " Press any key...");
  }
}

}  // namespace
}  // namespace pewq::churchtest
