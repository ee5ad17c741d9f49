/*
 * Plays the game's league screens against a real three-board league kept in a temporary folder,
 * with scripted keys on the line. Each test first builds the league and the local players, because
 * the screens read both while they run, then types its keys and runs one game function. It checks
 * the bytes sent, or the screen as rendered text, and after that the player's record and the queue
 * game.leagueOrders. Acts against another board's player leave as an encoded order in that queue,
 * so the tests decode it to see what would travel.
 */
#include <gtest/gtest.h>

#include <string>

#include "game/game.h"
#include "game/whorehouse/whorehouse.h"
#include "league/league_testing.h"
#include "league/sqlite.h"
#include "league/table.h"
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

// One menu row. The bracket before the key keeps the colour the previous text left, which is red
// throughout Menu, so a change of colour in one row shows up in the next.
std::string Choice(char key, const std::string& text) {
  return "[" + kYellow + std::string(1, key) + kRed + text + "\r\n";
}

// The full street menu as bytes. 16:40 is the harness player's 1000 minutes (16 * 60 + 40). Rows K
// and L depend on the league and X stays last; the closing yellow is what the caller's key is
// typed in.
std::string Menu(bool league) {
  return kCls + kRed + "16:40 remaining...\r\n" + "You are at 1st and Shaz Blvd. You can:\r\n" +
         "\r\n" + Choice('A', "]-Buy a church here") + Choice('B', "]-View your statistics") +
         Choice('C', "]-Move to another street") + Choice('D', "]-Pass out Literature") +
         Choice('E', "]-Buy Radio Time") + Choice('F', "]-Buy TV Time") +
         Choice('G', "]-Spy on another evangelist") + Choice('H', "]-Visit Jimmy Swaggerstick") +
         Choice('I', "]-Visit the Whorehouse") + Choice('J', "]-Go to Church") +
         (league ? Choice('K', "]-League standings") +
                       Choice('L', "]-Write to another board's preacher")
                 : std::string()) +
         Choice('X', "]-Quit Game") + kYellow;
}

// Follows the menu once X has left it, and waits for one more key, hence the space at the end of
// the typed keys.
const std::string kTimeUp = kCls + kRed +
                            "Your time is up for today. As anxious as I know you are\r\n"
                            "to do the lord's work, you'll have to come back tomorrow.\r\n"
                            "Press any key to return to BBS.....\r\n";

// A league of a hub and two members; the harness plays on member node 2,
// which holds the hub's and node 3's standings.
class LeagueScreen : public ::testing::Test {
 protected:
  // Builds the league with the given standings for the hub and node 3. One round is not enough:
  // the hub (index 0) scans before index 2 does, so what node 3 sends in a round can enter the
  // hub's own scan in the next round at the earliest.
  void JoinLeague(const Standings& hub, const Standings& b) {
    league_ = std::make_unique<TestLeague>(folder_.path(), 2);
    for (int round = 0; round < 3; ++round) {
      for (int i = 0; i < league_->size(); ++i) {
        // Index 1 is the board under test and reports no players here; the standings screen takes
        // its players from the live game state instead.
        const Standings& own = i == 0 ? hub : i == 2 ? b : Standings{};
        for (const Outgoing& o : league_->Scan(i, own)) {
          // Packets name their receiver by node number, which is one above the board's index: node
          // 3 is index 2.
          league_->Deliver(TestLeague::IndexOf(o.peer), {o});
        }
      }
    }
    // From here on the game finds the league in its folder. A test must join before it runs a
    // screen that asks for the league.
    h_.game.dir = league_->board(1).dir;
  }

  // A remote player with a church on the street he stands on. Fields not set here keep their
  // defaults, so a test that needs a winner or a congregation sets those itself before JoinLeague.
  static StandingsPlayer Player(uint8_t slot, const char* handle, int16_t street, double cash) {
    StandingsPlayer p;
    p.slot = slot;
    p.handle = handle;
    p.street = street;
    p.churchStreet = street;
    p.cash = cash;
    return p;
  }

  // Members are destroyed in reverse order, so the folder has to be declared before the league and
  // the game that work in it.
  league::testing::FastDir folder_;
  std::unique_ptr<TestLeague> league_;
  GameHarness h_;
};

// K is no choice without a league: the menu is drawn a second time and no other text is sent. X
// then leaves, and the space answers the closing prompt.
TEST_F(LeagueScreen, WithoutALeagueTheMenuIsAsItWasAndKDoesNothing) {
  h_.link->Type("kx ");
  h_.Run([&] { StreetMenu(h_.game, 1); });
  EXPECT_EQ(h_.link->Sent(), Menu(false) + Menu(false) + kTimeUp);
}

// Empty standings are enough here, since the menu asks whether there is a league and not whether
// it has players.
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
  // Set after joining on purpose: this board's line must come from the record as it is now, not
  // from anything the league delivered.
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

// Hub k and Bee k share street 99 - k, and the hub comes first on equal streets, so Hub k has rank
// 2k - 1 and Bee k rank 2k. Page one therefore ends with Bee 10 at 20, and page two runs from Hub
// 11 at 21 to Bee 20 at 40.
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
  // The stray key makes the prompt appear a second time on the same screen, without a clear in
  // between.
  EXPECT_EQ(testing::Count(screens[1], "More [Y/N]"), 2);
  EXPECT_TRUE(Contains(screens[1], " 20. Bee 10"));
  EXPECT_FALSE(Contains(screens[1], " 21. "));
  EXPECT_TRUE(Contains(screens[2], " 21. Hub 11"));
  EXPECT_TRUE(Contains(screens[2], " 40. Bee 20"));
  // N returns from the middle of the list, so the closing prompt is skipped and no further key is
  // typed for it.
  EXPECT_FALSE(Contains(sent, "Press any key..."));
}

// Three bytes of plain text stand where the database belongs. The screen must give its notice,
// wait for one key and return without a heading or a partial table.
TEST_F(LeagueScreen, ADatabaseThatCannotBeReadIsSaidSo) {
  AddPlayer(h_, 1, "Pastor Me");
  pewq::testing::WriteBytes(h_.game.dir / league::kDatabaseFile, {'n', 'o', 't'});
  const std::string sent = Play(h_, " ", [&] { ShowLeagueStandings(h_.game, 1); });
  EXPECT_EQ(RenderText(sent),
            "The league's standings cannot be read just now.\n"
            "Press any key...");
}

// ---- Play with the other boards' players

const league::Order* OnlyOrder(const Game& game, uint16_t& node) {
  // Null unless exactly one order is queued, and node is then left untouched, so callers assert on
  // the pointer before they look at either.
  if (game.leagueOrders.size() != 1) return nullptr;
  // Static so that the returned pointer outlives the call. The next call overwrites the order, so
  // a test must finish with one before it asks for another.
  static std::optional<league::Order> order;
  // Reads the order back from its encoded body, which tests the form that leaves the board. A body
  // that does not decode gives null as well.
  order = league::DecodeOrder(game.leagueOrders[0].body).value;
  node = game.leagueOrders[0].destination;
  return order ? &*order : nullptr;
}

// Adds rivals on both other boards and one local rival. Sister Bee has slot 2 on her board while
// no player is added in slot 2 here, so mixing up remote and local slots would show.
class PlayAcross : public LeagueScreen {
 protected:
  void SetUp() override {
    Standings hub, b;
    hub.players = {Player(1, "Brother Hub", 40, 2500)};
    b.players = {Player(2, "Sister Bee", 12, 4321), Player(5, "Elder Tie", 3, 10)};
    // Each value differs from the others, so a report that swapped two fields would fail. They
    // must be set before JoinLeague, which sends the standings out.
    b.players[0].churchName = "Bee Hive";
    b.players[0].members = 77;
    b.players[0].scandals = 2;
    b.players[0].righteousness = -30;
    JoinLeague(hub, b);
    AddPlayer(h_, 1, "Pastor Me");
    AddPlayer(h_, 3, "Local Guy");
    // Comes last so that both players added above are in what is saved.
    h_.SaveToFolder();
  }
};

// Local rivals are listed by slot, while those of other boards count up from 51 in board order.
// Typing 52 thus picks the second remote rival, whose own slot is 2.
TEST_F(PlayAcross, TheSpyListOffersTheOtherBoardsAfterThisOne) {
  const std::string sent = Play(h_, "52\r ", [&] { SpyOnPlayer(h_.game, 1); });
  const std::vector<std::string> screens = testing::Screens(sent);
  ASSERT_EQ(screens.size(), 3u);
  EXPECT_EQ(screens[1],
            "Which player would you like to spy on?\n"
            "\n"
            "3) Local Guy\n"
            "51) Brother Hub (Board 1)\n"
            "52) Sister Bee (Board 3)\n"
            "53) Elder Tie (Board 3)\n"
            "52\n");
  // The report of B's last standings, as this board's rivals are shown.
  EXPECT_EQ(screens[2],
            "The Right Reverend Sister Bee\n"
            " is pastor of the Bee Hive Church\n"
            "at 12nd and Shaz Blvd.\n"
            "\n"
            "Cash on hand $4321\n"
            "Involved in 2 sex scandals\n"
            "Righteousness Level -30\n"
            "Congregation has 77 members.\n"
            "As Board 3 reported on league day 1.\n"
            "\n"
            "Press any key...\n");
  uint16_t node = 0;
  const league::Order* order = OnlyOrder(h_.game, node);
  ASSERT_NE(order, nullptr);
  // The order goes to Board 3's node and names its target by that board's slot and handle, not by
  // the 52 typed here.
  EXPECT_EQ(node, 3);
  EXPECT_EQ(order->kind, league::OrderKind::kSpy);
  EXPECT_EQ(order->fromSlot, 1);
  EXPECT_EQ(order->fromHandle, "Pastor Me");
  EXPECT_EQ(order->toSlot, 2);
  EXPECT_EQ(order->toHandle, "Sister Bee");
  EXPECT_EQ(testing::MessagesFor(h_.game.state, 2), 0) << "no message to this board's slot 2";
  // Spying took 12 of the 1000 minutes.
  EXPECT_EQ(h_.P(1).dailyTime, 988);
}

// The keys are victim 52, whore 4, and a space for the last prompt. Her price of 4500 leaves 500
// of the 5000, and the errand takes 15 minutes. Both are charged at once, before the other board
// has seen the order.
TEST_F(PlayAcross, AWhoreSentToAnotherBoardIsPaidHereAndLeavesAsAnOrder) {
  h_.P(1).cash = Real48::FromDouble(5000);
  const std::string sent = Play(h_, "52\r4\r ", [&] { ChooseSabotageVictim(h_.game, 1); });
  EXPECT_TRUE(Contains(sent, "\r\n52) Sister Bee (Board 3)\r\n")) << sent;
  EXPECT_TRUE(Contains(sent, kYellow + "She is on her way to Board 3.\r\n"
                                       "You will hear how she did in a message from the league.\r\n"
                                       "Press any key to continue....\r\n"))
      << sent;
  EXPECT_EQ(h_.P(1).cash.Value(), 500);
  EXPECT_EQ(h_.P(1).dailyTime, 985);
  uint16_t node = 0;
  const league::Order* order = OnlyOrder(h_.game, node);
  ASSERT_NE(order, nullptr);
  EXPECT_EQ(node, 3);
  EXPECT_EQ(order->kind, league::OrderKind::kSabotage);
  EXPECT_EQ(order->whore, 4);
  EXPECT_EQ(order->toHandle, "Sister Bee");
  EXPECT_NE(order->id, 0u);

  // One she cannot pay for costs nothing and sends nothing.
  h_.game.leagueOrders.clear();
  // The same choice again with 500 left, which is below the 4500 asked.
  Play(h_, "52\r4\r ", [&] { ChooseSabotageVictim(h_.game, 1); });
  EXPECT_TRUE(h_.game.leagueOrders.empty());
  EXPECT_EQ(h_.P(1).cash.Value(), 500);
}

// This list leaves out local rivals and numbers the others from 1, so 2 is the player the spy list
// calls 52. A sent letter costs 5 minutes: 1000 becomes 995.
TEST_F(PlayAcross, ALetterToAnotherBoard) {
  std::string sent = Play(h_, "2\rRepent, sister!\r ", [&] { WriteLetter(h_.game, 1); });
  EXPECT_EQ(testing::Screens(sent).back(),
            "Which preacher of another board would you like to write to?\n"
            "\n"
            "1) Brother Hub (Board 1)\n"
            "2) Sister Bee (Board 3)\n"
            "3) Elder Tie (Board 3)\n"
            "Enter the # of the preacher you want to write to: 2\n"
            "\n"
            "Your letter to Sister Bee of Board 3, one line:\n"
            "Repent, sister!\n"
            "Your letter is on its way to Board 3.\n"
            "Press any key...\n");
  uint16_t node = 0;
  const league::Order* order = OnlyOrder(h_.game, node);
  ASSERT_NE(order, nullptr);
  EXPECT_EQ(order->kind, league::OrderKind::kLetter);
  EXPECT_EQ(order->text, "Repent, sister!");
  EXPECT_EQ(h_.P(1).dailyTime, 995);
  // An empty line sends nothing and costs nothing.
  h_.game.leagueOrders.clear();
  // Three spaces are trimmed to nothing, so the letter counts as empty and the function takes
  // neither the order nor the time.
  sent = Play(h_, "2\r   \r ", [&] { WriteLetter(h_.game, 1); });
  EXPECT_TRUE(Contains(sent, "No letter was sent.")) << sent;
  EXPECT_TRUE(h_.game.leagueOrders.empty());
  EXPECT_EQ(h_.P(1).dailyTime, 995);
}

// With nobody to choose there is no number to type, so a single key ends the screen. The local
// player is not offered as someone to write to.
TEST_F(LeagueScreen, NoOtherBoardKnownYetIsSaid) {
  JoinLeague(Standings{}, Standings{});
  AddPlayer(h_, 1, "Pastor Me");
  const std::string sent = Play(h_, " ", [&] { WriteLetter(h_.game, 1); });
  EXPECT_EQ(RenderText(sent),
            "Which preacher of another board would you like to write to?\n"
            "\n"
            "No preacher of another board is known here yet.\n"
            "Press any key...");
}

// The 25 rivals are numbered 51 to 75, so the twentieth is 70. Numbering runs on across the break,
// and 70 still means Bee 20 although it was listed on the screen before.
TEST_F(LeagueScreen, TheOtherBoardsArePagedTwentyAtATime) {
  Standings b;
  for (int k = 1; k <= 25; ++k) {
    b.players.push_back(
        Player(static_cast<uint8_t>(k), ("Bee " + std::to_string(k)).c_str(), 1, 1));
  }
  JoinLeague(Standings{}, b);
  AddPlayer(h_, 1, "Pastor Me");
  h_.SaveToFolder();
  // At the break after the 20th: N, then the number.
  const std::string sent = Play(h_, "n70\r ", [&] { SpyOnPlayer(h_.game, 1); });
  const std::vector<std::string> screens = testing::Screens(sent);
  EXPECT_TRUE(Contains(screens[1], "70) Bee 20 (Board 3)\nMore [Y/N]")) << screens[1];
  EXPECT_TRUE(Contains(screens[2], "75) Bee 25 (Board 3)")) << screens[2];
  uint16_t node = 0;
  const league::Order* order = OnlyOrder(h_.game, node);
  ASSERT_NE(order, nullptr);
  EXPECT_EQ(order->toHandle, "Bee 20");
}

// The winner's row is written straight into the league's database. Handle and board name are shown
// from that row, so it does not matter that node 3 reported no players.
TEST_F(LeagueScreen, TheLeaguesWinnerEndsTheGameAtTheLogin) {
  JoinLeague(Standings{}, Standings{});
  {
    // The inner block closes this connection before the game opens the same database.
    league::Sqlite db(h_.game.dir / league::kDatabaseFile, league::Sqlite::Mode::kReadWrite, 1000);
    db.Exec(
        "INSERT INTO winner(id, node, slot, handle, bbs, league_day, at) "
        "VALUES (1, 3, 2, 'Sister Bee', 'Board 3', 1, 0)");
    ASSERT_TRUE(db.ok()) << db.error();
  }
  AddPlayer(h_, 1, "Pastor Me");
  const std::string sent = Play(h_, " ", [&] { ShowMessages(h_.game, 1); });
  EXPECT_EQ(RenderText(sent),
            "Congratulations to  Reverend Sister Bee of Board 3\n"
            "for winning the game. Ask your sysop to reset.\n"
            "\n"
            "All messages have been seen. Press any key...");
  // Nobody on this board has won, so the flag must come from the league's end.
  EXPECT_TRUE(h_.game.gameOver);
}

// With no winner recorded, a reset that is due takes the second notice in ShowMessages. The game
// counts as over here too, though nobody is congratulated.
TEST_F(LeagueScreen, ANewLeagueGameWaitingForThisBoardEndsTheVisit) {
  JoinLeague(Standings{}, Standings{});
  {
    league::Sqlite db(h_.game.dir / league::kDatabaseFile, league::Sqlite::Mode::kReadWrite, 1000);
    db.Exec("UPDATE league SET reset_due = 5");
    ASSERT_TRUE(db.ok()) << db.error();
  }
  AddPlayer(h_, 1, "Pastor Me");
  const std::string sent = Play(h_, " ", [&] { ShowMessages(h_.game, 1); });
  EXPECT_EQ(RenderText(sent),
            "The league has started a new game. It begins here as soon as\n"
            "nobody is playing: please call back in a few minutes.\n"
            "\n"
            "All messages have been seen. Press any key...");
  EXPECT_TRUE(h_.game.gameOver);
}

}  // namespace
}  // namespace pewq
