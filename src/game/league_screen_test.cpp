#include <gtest/gtest.h>

#include <string>

#include "game/game.h"
#include "league/league_testing.h"
#include "tests/support/files.h"
#include "tests/support/harness.h"
#include "tests/support/screen.h"
#include "tests/support/text.h"

namespace pewq {
namespace {

using league::Outgoing;
using league::Standings;
using league::StandingsPlayer;
using league::testing::TestLeague;
using testing::AddPlayer;
using testing::Contains;
using testing::GameHarness;
using testing::kCls;
using testing::kRed;
using testing::kYellow;
using testing::Play;
using testing::RenderText;
using testing::TempDir;

std::string Choice(char key, const std::string& text) {
  return "[" + kYellow + std::string(1, key) + kRed + text + "\r\n";
}

std::string Menu(bool league) {
  return kCls + kRed + "16:40 remaining...\r\n" + "You are at 1st and Shaz Blvd. You can:\r\n" +
         "\r\n" + Choice('A', "]-Buy a church here") + Choice('B', "]-View your statistics") +
         Choice('C', "]-Move to another street") + Choice('D', "]-Pass out Literature") +
         Choice('E', "]-Buy Radio Time") + Choice('F', "]-Buy TV Time") +
         Choice('G', "]-Spy on another evangelist") + Choice('H', "]-Visit Jimmy Swaggerstick") +
         Choice('I', "]-Visit the Whorehouse") + Choice('J', "]-Go to Church") +
         (league ? Choice('K', "]-League standings") : std::string()) + Choice('X', "]-Quit Game") +
         kYellow;
}

const std::string kTimeUp = kCls + kRed +
                            "Your time is up for today. As anxious as I know you are\r\n"
                            "to do the lord's work, you'll have to come back tomorrow.\r\n"
                            "Press any key to return to BBS.....\r\n";

// A league of a hub and two members; the harness plays on member node 2,
// which holds the hub's and node 3's standings.
class LeagueScreen : public ::testing::Test {
 protected:
  void JoinLeague(const Standings& hub, const Standings& b) {
    league_ = std::make_unique<TestLeague>(folder_.path(), 2);
    for (int round = 0; round < 3; ++round) {
      for (int i = 0; i < league_->size(); ++i) {
        const Standings& own = i == 0 ? hub : i == 2 ? b : Standings{};
        for (const Outgoing& o : league_->Scan(i, own)) {
          league_->Deliver(TestLeague::IndexOf(o.peer), {o});
        }
      }
    }
    h_.game.dir = league_->board(1).dir;
  }

  static StandingsPlayer Player(uint8_t slot, const char* handle, int16_t street, double cash) {
    StandingsPlayer p;
    p.slot = slot;
    p.handle = handle;
    p.street = street;
    p.churchStreet = street;
    p.cash = cash;
    return p;
  }

  TempDir folder_;
  std::unique_ptr<TestLeague> league_;
  GameHarness h_;
};

TEST_F(LeagueScreen, WithoutALeagueTheMenuIsAsItWasAndKDoesNothing) {
  h_.link->Type("kx ");
  h_.Run([&] { StreetMenu(h_.game, 1); });
  EXPECT_EQ(h_.link->Sent(), Menu(false) + Menu(false) + kTimeUp);
}

TEST_F(LeagueScreen, InALeagueTheMenuOffersTheStandings) {
  JoinLeague(Standings{}, Standings{});
  h_.link->Type("x ");
  h_.Run([&] { StreetMenu(h_.game, 1); });
  EXPECT_EQ(h_.link->Sent(), Menu(true) + kTimeUp);
}

TEST_F(LeagueScreen, EveryBoardsPlayersRankedByStreet) {
  Standings hub, b;
  hub.players = {Player(1, "Brother Hub", 40, 2500), Player(4, "Deacon Low", 2, 10)};
  b.players = {Player(2, "Sister Bee", 99, 1234567), Player(3, "Elder Tie", 40, 300.5)};
  b.players[0].winner = true;
  JoinLeague(hub, b);
  AddPlayer(h_, 1, "Pastor Me");
  h_.P(1).street = 40;
  h_.P(1).cash = Real48::FromDouble(1500);

  const std::string sent = Play(h_, " ", [&] { ShowLeagueStandings(h_.game, 1); });
  // Equal streets keep board order: the hub (node 1), this board (2), B (3).
  EXPECT_EQ(RenderText(sent),
            "Standings of the Test League, league day 1\n"
            "\n"
            "  1. Sister Bee           of Board 3              at 99th  $  1234567 WINNER\n"
            "  2. Brother Hub          of Board 1              at 40th  $     2500\n"
            "  3. Pastor Me            of Board 2              at 40th  $     1500\n"
            "  4. Elder Tie            of Board 3              at 40th  $      301\n"
            "  5. Deacon Low           of Board 1              at  2nd  $       10\n"
            "\n"
            "Press any key...");
  // The colours of the statistics screen: labels in red, values in yellow.
  EXPECT_TRUE(Contains(sent, kRed + "  1. " + kYellow + "Sister Bee          " + kRed + " of " +
                                 kYellow + "Board 3             " + kRed + " at " + kYellow +
                                 "99th" + kRed + "  $" + kYellow + "  1234567 WINNER\r\n"))
      << sent;
  EXPECT_EQ(h_.P(1).dailyTime, 1000);  // looking costs no time
}

TEST_F(LeagueScreen, PagedTwentyPlayersAtATime) {
  Standings hub, b;
  for (int k = 1; k <= 25; ++k) {
    hub.players.push_back(Player(static_cast<uint8_t>(k), ("Hub " + std::to_string(k)).c_str(),
                                 static_cast<int16_t>(99 - k), 100));
    b.players.push_back(Player(static_cast<uint8_t>(k), ("Bee " + std::to_string(k)).c_str(),
                               static_cast<int16_t>(99 - k), 100));
  }
  JoinLeague(hub, b);
  // A stray key asks again; Y shows the next page; N at the second stops.
  const std::string sent = Play(h_, "?yn", [&] { ShowLeagueStandings(h_.game, 1); });
  const std::vector<std::string> screens = testing::Screens(sent);
  ASSERT_EQ(screens.size(), 3u);  // before the first clear, then two pages
  EXPECT_EQ(testing::Count(screens[1], "More [Y/N]"), 2);
  EXPECT_TRUE(Contains(screens[1], " 20. Bee 10"));
  EXPECT_FALSE(Contains(screens[1], " 21. "));
  EXPECT_TRUE(Contains(screens[2], " 21. Hub 11"));
  EXPECT_TRUE(Contains(screens[2], " 40. Bee 20"));
  EXPECT_FALSE(Contains(sent, "Press any key..."));
}

TEST_F(LeagueScreen, ADatabaseThatCannotBeReadIsSaidSo) {
  AddPlayer(h_, 1, "Pastor Me");
  pewq::testing::WriteBytes(h_.game.dir / league::kDatabaseFile, {'n', 'o', 't'});
  const std::string sent = Play(h_, " ", [&] { ShowLeagueStandings(h_.game, 1); });
  EXPECT_EQ(RenderText(sent),
            "The league's standings cannot be read just now.\n"
            "Press any key...");
}

}  // namespace
}  // namespace pewq
