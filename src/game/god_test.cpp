#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "game/game.h"
#include "tests/support/harness.h"

namespace pewq {
namespace {

using testing::GameHarness;
using testing::kCls;
using testing::kGrey;

// Everything God asks for; each case spoils it in one or more ways.
void MakeWorthy(PlayerRecord& p) {
  p.churchStreet = 99;
  p.choir = 99;
  p.bestItem = 10;
  p.scandals = 0;
  p.drinks = 0;
  SetCash(p, 1000000);
}

const std::string kGreeting = kCls +
                              "\r\n HELLO, Tester, THIS IS GOD!\r\n\r\n"
                              " I AM IMPRESSED WITH THE WORK YOU HAVE DONE ON THIS EARTH,\r\n";
const std::string kPressAnyKey = "\r\n Press any key...\r\n";

TEST(GodsVisit, NamesTheFirstShortcomingInOrder) {
  struct Case {
    const char* name;
    void (*spoil)(PlayerRecord&);
    std::string verdict;
  } cases[] = {
      {"choir and everything else",
       [](PlayerRecord& p) {
         p.choir = 98;
         p.bestItem = 0;
         p.scandals = 3;
         p.drinks = 2;
         SetCash(p, 0);
       },
       " BUT YOUR PUNY LITTLE CHOIR DISPLEASES ME!."},
      {"wardrobe", [](PlayerRecord& p) { p.bestItem = 8; },
       " BUT YOUR WARDROBE DISPLEASES ME! GO BUY SOME CLOTHES!"},
      {"car, rich and clean",
       [](PlayerRecord& p) {
         p.bestItem = 9;
         SetCash(p, 5000000);
       },
       " BUT THAT CAR YOU'RE DRIVING IS A PIECE OF CRAP!"},
      {"scandals", [](PlayerRecord& p) { p.scandals = 1; }, " BUT I'VE HEARD ABOUT YOUR SCANDALS!"},
      {"drinks left from an earlier visit", [](PlayerRecord& p) { p.drinks = 2; },
       " HEY! YOU'VE BEEN DRINKING, HAVEN'T YOU?"},
      {"a cent short", [](PlayerRecord& p) { SetCash(p, 999999.99); },
       " BUT YOU CAN'T AFFORD TO BUY THE CHURCH I WANT YOU IN!"},
  };
  for (const Case& c : cases) {
    GameHarness h;
    MakeWorthy(h.P());
    c.spoil(h.P());
    const PlayerRecord before = h.P();
    h.link->Type(" ");
    h.Run([&] { GodsVisit(h.game, 1); });
    EXPECT_EQ(h.link->Sent(), kGreeting + c.verdict + "\r\n" + kPressAnyKey) << c.name;
    EXPECT_FALSE(h.game.wonGame) << c.name;
    EXPECT_TRUE(h.game.godTalked) << c.name;
    EXPECT_EQ(h.game.state.standing.entries[0].winMark, 0) << c.name;
    EXPECT_EQ(Cash(h.P()), Cash(before)) << c.name;
  }
}

TEST(GodsVisit, AdultEditionHearsOfTheSexScandal) {
  GameHarness h(Edition::kAdult);
  MakeWorthy(h.P());
  h.P().scandals = 25;
  h.link->Type(" ");
  h.Run([&] { GodsVisit(h.game, 1); });
  EXPECT_EQ(h.link->Sent(),
            kGreeting + " BUT I'VE HEARD ABOUT YOUR SEX SCANDAL!\r\n" + kPressAnyKey);
}

// The door runs in the game folder and names its screen files bare, so the
// temple screen is looked up in the current directory.
class InFolder {
 public:
  explicit InFolder(const std::filesystem::path& dir) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~InFolder() { std::filesystem::current_path(previous_); }

 private:
  std::filesystem::path previous_;
};

TEST(GodsVisit, ExactlyAMillionWinsAndMarksTheStandingTable) {
  GameHarness h;
  const InFolder inFolder(h.dir);
  std::ofstream(h.dir / "church.ans", std::ios::binary) << "[the temple]";
  MakeWorthy(h.P());
  h.game.state.standing.entries[0].winMark = 0;
  h.game.state.standing.entries[1].winMark = 0;
  // The first key ends the verdict; the temple screen takes any key typed
  // while it is shown, so the second is typed once it is on the screen.
  h.link->Type(" ");
  h.link->TypeAfter("[the temple]", " ");

  h.Run([&] { GodsVisit(h.game, 1); });

  EXPECT_EQ(h.link->Sent(), kGreeting +
                                " AND I WANT YOU TO BE THE NEW OWNER OF THE HERESY HOUSE TEMPLE\r\n"
                                " OF WORSHIP! CONGRATULATIONS! YOU'VE WON THE GAME!\r\n" +
                                kPressAnyKey + "[the temple]" + kGrey);
  EXPECT_TRUE(h.game.wonGame);
  EXPECT_TRUE(h.game.godTalked);
  EXPECT_EQ(h.game.state.standing.entries[0].winMark, kWinMark);
  EXPECT_EQ(h.game.state.standing.entries[1].winMark, 0);
  // The visit takes nothing: the million stays.
  EXPECT_EQ(Cash(h.P()), 1000000);
  // Both keys were used: none is left typed ahead.
  EXPECT_EQ(h.RunUntilEnd([&] { h.game.Key(); }), DoorEndReason::kCarrierLost);
}

}  // namespace
}  // namespace pewq
