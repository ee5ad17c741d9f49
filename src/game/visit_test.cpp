/*
 * Plays a visit whose files change behind its back, then opens a screen and checks that it shows
 * the changed files without losing the visit's own changes. Each case starts from a fresh harness:
 * Bob's record is saved, his cash is altered in memory, and a commit to the store stands in for
 * the other nodes. The case's keys and body then run one screen, and its expect function examines
 * what was sent and what the state holds.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "game/game.h"
#include "game/whorehouse/whorehouse.h"
#include "state/store.h"
#include "tests/support/harness.h"

namespace pewq {
namespace {

using testing::Contains;
using testing::GameHarness;

void Enrol(PlayerRecord& p, const std::string& name, const std::string& handle) {
  p.realName = Name30(name + std::string(30, ' '));
  p.handle = Name30(handle);
}

TEST(Refresh, ScreensOfOtherPlayersShowWhatTheFilesHoldNow) {
  struct Case {
    const char* what;
    std::string keys;
    std::function<void(Game&)> body;
    std::function<void(GameHarness&, const std::string&)> expect;
  };
  // Cal was not in the saved files, so finding him in both the list and the roster shows that the
  // screen read the files again.
  const auto listsCal = [](GameHarness& h, const std::string& sent) {
    EXPECT_TRUE(Contains(sent, "7) Cal\r\n"));
    EXPECT_EQ(h.P(7).handle.str(), "Cal");
  };
  const Case kCases[] = {
      {"the spy list and report", "2\r ", [](Game& g) { SpyOnPlayer(g, 1); },
       [&](GameHarness& h, const std::string& sent) {
         listsCal(h, sent);
         // The files hold 5500 and the visit 4000, both starting from 5000, so the report must
         // show 5500 - 1000 = 4500.
         EXPECT_TRUE(Contains(sent, "Cash on hand $" + testing::kYellow + "4500\r\n"));
       }},
      {"the sabotage list", "2\r0\r", [](Game& g) { ChooseSabotageVictim(g, 1); }, listsCal},
      {"the news of God's visit", "x ",
       [](Game& g) {
         g.godTalked = true;
         StreetMenu(g, 1);
       },
       [](GameHarness& h, const std::string&) {
         int toCal = 0;
         for (const MessageRecord& m : h.game.state.board.slots) {
           if (m.recipient == 7) {
             ++toCal;
             EXPECT_EQ(m.text.str(), "Tester talked to God.");
           }
         }
         // Slot 7 was empty when the visit began, so news sent from the old roster would miss Cal;
         // exactly one also rules out a double posting.
         EXPECT_EQ(toCal, 1);
       }},
      {"the login's messages", "  ", [](Game& g) { ShowMessages(g, 1); },
       [](GameHarness& h, const std::string& sent) {
         EXPECT_TRUE(Contains(sent, "Cal spied on you."));
         EXPECT_EQ(h.game.state.board.slots[0].recipient, 0);
         // Showing the message frees its slot in state only. Base keeps recipient 1, and that
         // difference marks the clearing as the visit's own change.
         EXPECT_EQ(h.game.base.board.slots[0].recipient, 1);
       }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    GameHarness h;
    Enrol(h.P(2), "BOB ROE", "Bob");
    h.P(2).churchStreet = 4;
    SetCash(h.P(2), 5000);
    // Must come before both changes to Bob's cash, so that the visit and the other node start from
    // the same 5000.
    h.SaveToFolder();
    GameStore& store = h.game.store;
    // Earlier in this visit the caller cost Bob $1000.
    SetCash(h.P(2), 4000);
    // Meanwhile on other nodes: Cal enrols with a church on street 10 and
    // spies on the caller; Bob earns $500.
    ASSERT_TRUE(store
                    .Commit([](Transaction& t) {
                      PlayerRecord& cal = t.state().roster.At(7);
                      Enrol(cal, "CAL DOE", "Cal");
                      cal.churchStreet = 10;
                      PlayerRecord& bob = t.state().roster.At(2);
                      SetCash(bob, Cash(bob) + 500);
                      PostMessage(t.state().board, 1, "Cal spied on you.");
                      return Decision::kWrite;
                    })
                    .ok);

    h.link->Type(c.keys);
    h.Run([&] { c.body(h.game); });

    c.expect(h, h.link->Sent());
    EXPECT_EQ(Cash(h.P(2)), 4500);  // the others' $500 and the visit's own -$1000
  }
}

}  // namespace
}  // namespace pewq
