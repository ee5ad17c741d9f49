// Choir recruitment through the scripted caller.
#include "game/church/church_test_util.h"

namespace pewq::churchtest {
namespace {

// A scandal ends the talk before the clock and the third draw: the time stays at 1000 and no
// reseeding takes place.
TEST(RecruitChoir, ScandalsTurnEveryRecruitAway) {
  GameHarness h;
  GiveChurch(h);
  h.P().scandals = 1;
  h.random.Expect(15, 0).Expect(10, 3);  // the excuse is drawn all the same
  h.link->Type(" ");
  h.Run([&] { RecruitChoir(h.game, 1); });
  EXPECT_EQ(Screens(h.link->Sent())[1],
            "You ask Brother Fiske to join the choir.\n"
            " He replies, \"You're lucky I'm here at all. Why don't you practice\n"
            " what you preach?\" \n\n\n Press any key...");
  EXPECT_EQ(h.P().dailyTime, 1000);
  EXPECT_EQ(h.P().choir, 0);
  EXPECT_EQ(h.random.reseeds, 0);
  EXPECT_EQ(h.clock.pauses, std::vector<int>{100});
  EXPECT_TRUE(h.random.Exhausted());
}

// The draws sit on both sides of each edition's limit: 7 and 8 for general, 14 and 15 for adult.
// The rows with 5 or 0 members check that a yes brings at least one singer.
TEST(RecruitChoir, OddsAndFriends) {
  struct Case {
    Edition edition;
    int16_t members;
    int draw;
    int16_t joined;  // 0: declined
  } cases[] = {
      {Edition::kGeneral, 100, 7, 0},  {Edition::kGeneral, 100, 0, 0},
      {Edition::kGeneral, 100, 8, 12}, {Edition::kGeneral, 100, 19, 5},
      {Edition::kGeneral, 5, 8, 1},    {Edition::kGeneral, 5, 19, 1},
      {Edition::kGeneral, 0, 12, 1},   {Edition::kAdult, 100, 14, 0},
      {Edition::kAdult, 100, 8, 0},    {Edition::kAdult, 100, 15, 6},
  };
  for (const Case& c : cases) {
    GameHarness h(c.edition);
    GiveChurch(h);
    h.P().members = c.members;
    h.P().choir = 2;
    // The highest draws pick the last entry of both tables: surname 15 and excuse 10, the "play
    // Pewquest" expected below.
    h.random.Expect(15, 14).Expect(10, 9).Expect(20, c.draw);
    h.link->Type(" ");
    h.Run([&] { RecruitChoir(h.game, 1); });
    EXPECT_EQ(h.P().choir, 2 + c.joined) << c.members << "/" << c.draw;
    // The singers are counted from the congregation but not taken out of it.
    EXPECT_EQ(h.P().members, c.members);
    EXPECT_EQ(h.P().dailyTime, 980);
    EXPECT_EQ(h.random.reseeds, 1);
    const std::string screen = Screens(h.link->Sent())[1];
    std::string said;
    if (c.joined == 0) {
      // The refusal is written without a line end, so the two WriteLn calls that follow leave one
      // blank line here and two after the other answers.
      said =
          "\"I can't\", he says, \"I have to, uh, play Pewquest on weekends.\"\n\n Press any "
          "key...";
    } else if (c.joined == 1) {
      said = "He joins the choir! Praise Gawd!\n\n\n Press any key...";
    } else {
      said = "He joins, and brings " + std::to_string(c.joined - 1) +
             " friends with him. Praise Gawd!\n\n\n Press any key...";
    }
    // Drops the first line, which names the brother, and compares the rest of the screen whole.
    EXPECT_EQ(screen.substr(screen.find('\n') + 1), said) << c.members << "/" << c.draw;
    if (c.joined > 0) {
      EXPECT_NE(h.link->Sent().find(std::string(kMagenta) + "He joins"), std::string::npos);
    }
  }
}

// The loft is full when the choir exceeds the street number, not when it equals it. With street 3
// a choir of 3 still takes in 100 / 19 = 5 and ends at 8, while a choir of 4 gains nobody.
TEST(RecruitChoir, TheLoftIsCheckedBeforeJoining) {
  struct Case {
    int16_t choir;
    int draw;
    int16_t after;
  } cases[] = {{3, 19, 8}, {4, 19, 4}, {4, 0, 4}, {0, 19, 5}};
  for (const Case& c : cases) {
    GameHarness h;
    GiveChurch(h);
    h.P().churchStreet = 3;
    h.P().members = 100;
    h.P().choir = c.choir;
    // Draw 1 gives surname 2, the "Chandler" that must appear once below.
    h.random.Expect(15, 1).Expect(10, 0).Expect(20, c.draw);
    h.link->Type(" ");
    h.Run([&] { RecruitChoir(h.game, 1); });
    EXPECT_EQ(h.P().choir, c.after) << c.choir << "/" << c.draw;
    EXPECT_EQ(h.P().dailyTime, 980);
    const bool noRoom = c.choir > 3;
    EXPECT_EQ(
        Count(h.link->Sent(), " He says, \"I would, if you had room for me back there.\" \r\n"),
        noRoom ? 1 : 0);
    EXPECT_EQ(Count(h.link->Sent(), "Chandler"), 1);
  }
}

TEST(RecruitChoir, RunningOutOfTimeEndsTheChurchMenu) {
  GameHarness h;
  GiveChurch(h);
  h.P().dailyTime = 10;
  h.random.Expect(15, 0).Expect(10, 0).Expect(20, 0);
  // The "a" picks recruiting and the space answers its closing prompt. No "x" is typed: with 10 -
  // 20 = -10 minutes the menu must return by itself.
  h.link->Type("a ");
  h.Run([&] { ChurchMenu(h.game, 1); });
  EXPECT_EQ(h.P().dailyTime, -10);
  EXPECT_NE(Plain(h.link->Sent()).find("uh, mow my lawn on weekends."), std::string::npos);
}

TEST(RecruitChoir, AdultTablesKeepTheirShape) {
  GameHarness general;
  GameHarness adult(Edition::kAdult);
  int differing = 0;
  for (int i = 1; i <= 15; ++i) {
    EXPECT_LE(ChoirSurnames(adult.game, i).size(), 10u) << i;
    EXPECT_FALSE(ChoirSurnames(adult.game, i).empty()) << i;
    if (ChoirSurnames(adult.game, i) != ChoirSurnames(general.game, i)) ++differing;
  }
  // Five of the fifteen names are the same in both editions.
  EXPECT_EQ(differing, 10);
  for (int i = 1; i <= 10; ++i) {
    EXPECT_LE(ChoirExcuses(adult.game, i).size(), 30u) << i;
    // The two editions must agree everywhere except at index 2, so equality is compared with i !=
    // 2.
    EXPECT_EQ(ChoirExcuses(adult.game, i) == ChoirExcuses(general.game, i), i != 2) << i;
  }
  // Fixed entries would reveal a table shifted by a lost or added name.
  EXPECT_EQ(ChoirSurnames(general.game, 15), "Rickets");
  EXPECT_EQ(ChoirExcuses(general.game, 6), "Call BBS's");
}

}  // namespace
}  // namespace pewq::churchtest
