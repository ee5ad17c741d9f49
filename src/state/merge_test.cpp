/*
 * Exercises the three-way merge by building a base, what others committed and what a visit made of
 * the base, then merging and comparing the result. Most tests are tables of MergeCase run by
 * RunCases, which compares whole game states, so a stray change elsewhere fails too. Bounds and
 * money have their own tables of four numbers, since there the arithmetic is the point. Two tests
 * draw random states from fixed seeds and check general properties. The hand-written cases rely on
 * the exact numbers and message slots that Base sets.
 */
#include "state/merge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/game_files.h"

namespace pewq {
namespace {

using testing::GameBytes;
using Change = std::function<void(GameState&)>;

PlayerRecord& P(GameState& game, int k) { return game.roster.At(k); }

// Three players and a few messages; the visits below are player 1's.
GameState Base() {
  GameState game;
  // Every slot is filled first, so those from 4 up stay unclaimed; the enrolment test needs slot 5
  // blank in the base.
  game.roster.players.fill(FreshPlayerRecord(FreshSource::kSetup));
  game.absence.purgeAfterDays = 30;
  const char* kNames[] = {"ANN LEE", "BOB ROE", "CAL DOE"};
  for (int k = 1; k <= 3; ++k) {
    PlayerRecord& p = P(game, k);
    p.realName = std::string(kNames[k - 1]) + std::string(23, ' ');
    p.handle = std::string(kNames[k - 1]).substr(0, 3);
    p.street = p.churchStreet = 20;
    p.members = 100;
    p.choir = 10;
    p.cash = Real48::FromDouble(5000);
    p.righteousness = 500;
    p.scandals = 5;
    p.dailyTime = 600;
    p.drinks = 3;
    game.absence.daysAway[static_cast<std::size_t>(k - 1)] = 2;
  }
  // These land at indexes 0, 1 and 2, so player 1's messages are at 0 and 2 and the next post goes
  // to 3. The board tests address them by index, so the order matters.
  PostMessage(game.board, 1, "BOB spied on you.");
  PostMessage(game.board, 2, "ANN spied on you.");
  PostMessage(game.board, 1, "You woke up with a hangover");
  return game;
}

// A null change is skipped, so a null expected says the files must stay just as the others left
// them. ownSlotDropped has no field here, as it follows from dropped.
struct MergeCase {
  const char* what;
  Change others;    // what other programs committed since the visit read the files
  Change visit;     // what the visit did to its images
  Change expected;  // applied after others to the base
  std::vector<int> dropped = {};
  int droppedPosts = 0;
};

void RunCases(const std::vector<MergeCase>& cases, int playerNo = 1) {
  for (const MergeCase& c : cases) {
    const GameState base = Base();
    GameState current = base;
    if (c.others) c.others(current);
    GameState mine = base;
    if (c.visit) c.visit(mine);
    // Copied before the merge, which changes current in place. With others adding 2 members and
    // expected adding 3, this holds 100 + 2 + 3 = 105.
    GameState expected = current;
    if (c.expected) c.expected(expected);
    const MergeReport report = MergeVisit(current, base, mine, playerNo);
    EXPECT_EQ(GameBytes(current), GameBytes(expected)) << c.what;
    EXPECT_EQ(report.droppedSlots, c.dropped) << c.what;
    EXPECT_EQ(report.ownSlotDropped,
              std::find(c.dropped.begin(), c.dropped.end(), playerNo) != c.dropped.end())
        << c.what;
    EXPECT_EQ(report.droppedPosts, c.droppedPosts) << c.what;
  }
}

// Small steps let the plain sum show: choir goes 10 + 2 + 3 = 15 or 10 - 1 - 2 = 7, and drinks go
// down 3 - 1 - 2 = 0, reaching the floor without being held by it.
TEST(MergeTest, CountsAddBothChanges) {
  int16_t PlayerRecord::*const kCounts[] = {&PlayerRecord::members,    &PlayerRecord::choir,
                                            &PlayerRecord::radioHours, &PlayerRecord::tvHours,
                                            &PlayerRecord::scandals,   &PlayerRecord::righteousness,
                                            &PlayerRecord::dailyTime,  &PlayerRecord::drinks};
  std::vector<MergeCase> cases;
  for (auto field : kCounts) {
    cases.push_back({"count", [=](GameState& g) { P(g, 1).*field += 2; },
                     [=](GameState& g) { P(g, 1).*field += 3; },
                     [=](GameState& g) { P(g, 1).*field += 3; }});
    cases.push_back({"count down", [=](GameState& g) { P(g, 1).*field -= 1; },
                     [=](GameState& g) { P(g, 1).*field -= 2; },
                     [=](GameState& g) { P(g, 1).*field -= 2; }});
  }
  RunCases(cases);
}

TEST(MergeTest, BoundsAppliedAgainOnlyWhereTheVisitKeptThem) {
  struct BoundCase {
    const char* what;
    int16_t PlayerRecord::*field;
    int16_t base, others, mine, merged;
  };
  // Each row is others + (mine - base), then a bound if it applies. The first gives 995 + 10 =
  // 1005, held to 1000 because the visit rose and ended within the bound. The third gives 1010 - 5
  // = 1005 and stays, since a falling visit never applied the top. For dailyTime, 5 - 15 = -10
  // stands, and only the field's width holds 32000 + 1000 to 32767.
  const BoundCase kCases[] = {
      {"righteousness kept at the top", &PlayerRecord::righteousness, 990, 995, 1000, 1000},
      {"righteousness kept at the bottom", &PlayerRecord::righteousness, -990, -995, -1000, -1000},
      {"going down, the top is not the visit's", &PlayerRecord::righteousness, 990, 1010, 985,
       1005},
      {"going up, the bottom is not the visit's", &PlayerRecord::righteousness, -995, -1005, -992,
       -1002},
      {"stored out of range, left alone", &PlayerRecord::righteousness, 1200, 1200, 1200, 1200},
      {"scandals capped at 25", &PlayerRecord::scandals, 20, 23, 25, 25},
      {"scandals worked off to 0", &PlayerRecord::scandals, 5, 2, 0, 0},
      {"members not below 0", &PlayerRecord::members, 10, 2, 5, 0},
      {"choir not below 0", &PlayerRecord::choir, 10, 4, 3, 0},
      {"drinks after the night", &PlayerRecord::drinks, 8, 0, 0, 0},
      {"time has no floor", &PlayerRecord::dailyTime, 10, 5, -5, -10},
      {"held to 16 bits", &PlayerRecord::dailyTime, 30000, 32000, 31000, INT16_MAX},
      {"held to 16 bits below", &PlayerRecord::dailyTime, -30000, -32000, -31000, INT16_MIN},
  };
  for (const BoundCase& c : kCases) {
    GameState base = Base();
    P(base, 1).*c.field = c.base;
    GameState current = base, mine = base;
    P(current, 1).*c.field = c.others;
    P(mine, 1).*c.field = c.mine;
    (void)MergeVisit(current, base, mine, 1);
    EXPECT_EQ(P(current, 1).*c.field, c.merged) << c.what;
  }
}

TEST(MergeTest, MoneyByDifferenceExactly) {
  // Sabotage gives 1000 + (2000 - 5000) = -2000, raised to 0 because the visit itself kept to the
  // floor. In the debt row nobody else touched the cash, so the visit's -50 is taken as it is,
  // without a sum or a floor.
  const struct {
    const char* what;
    double base, others, mine, merged;
  } kCases[] = {
      {"both spend and earn", 1500.25, 2500.25, 1199.75, 2199.75},
      {"sabotage floors at 0", 5000, 1000, 2000, 0},
      {"a debt the visit ran into stays", 100, 100, -50, -50},
      {"cents survive", 0.01, 1000.01, 0.5, 1000.5},
  };
  for (const auto& c : kCases) {
    GameState base = Base();
    P(base, 1).cash = Real48::FromDouble(c.base);
    GameState current = base, mine = base;
    P(current, 1).cash = Real48::FromDouble(c.others);
    P(mine, 1).cash = Real48::FromDouble(c.mine);
    (void)MergeVisit(current, base, mine, 1);
    // Stored bytes are compared, so the sum must round to the same Real48 as the expected number,
    // even where an input such as 0.01 has no exact binary form.
    EXPECT_EQ(P(current, 1).cash.Bytes(), Real48::FromDouble(c.merged).Bytes()) << c.what;
  }
}

// These are replaced, not added up: what the visit changed from the base goes into the files, and
// the rest stays as the others left it. Where both changed it, the visit's 99 beats the other's 3.
TEST(MergeTest, ValuesAndTextsWhereTheVisitChangedThem) {
  RunCases({
      {"the visit moved", nullptr, [](GameState& g) { P(g, 1).street = 7; },
       [](GameState& g) { P(g, 1).street = 7; }},
      {"someone else's change stays", [](GameState& g) { P(g, 1).bestItem = 4; }, nullptr, nullptr},
      {"both changed: the visit's", [](GameState& g) { P(g, 1).churchStreet = 3; },
       [](GameState& g) { P(g, 1).churchStreet = 99; },
       [](GameState& g) { P(g, 1).churchStreet = 99; }},
      {"mood and reserved", nullptr,
       [](GameState& g) {
         P(g, 1).serviceMood = 15;
         P(g, 1).reserved = 0x1234;
       },
       [](GameState& g) {
         P(g, 1).serviceMood = 15;
         P(g, 1).reserved = 0x1234;
       }},
      {"a church name's bytes past its length travel",
       [](GameState& g) { P(g, 1).handle = "Preacher"; },
       [](GameState& g) { P(g, 1).churchName = "Zion"; },
       [](GameState& g) { P(g, 1).churchName = "Zion"; }},
      {"days away and the win mark", [](GameState& g) { g.absence.daysAway[0] = 3; },
       [](GameState& g) {
         g.absence.daysAway[0] = 0;
         g.standing.entries[0].winMark = kWinMark;
       },
       [](GameState& g) {
         g.absence.daysAway[0] = 0;
         g.standing.entries[0].winMark = kWinMark;
       }},
      {"the sysop's limit", [](GameState& g) { g.absence.purgeAfterDays = 60; }, nullptr, nullptr},
  });
}

// A slot whose realName changed takes nothing from the visit, neither record nor days away. It is
// reported only if the visit had changed it, so the replaced player 3 in the last row leaves the
// dropped list empty.
TEST(MergeTest, IdentityDecidesWhoseSlotItIs) {
  // Returns an edit that empties slot k and, unless name is null, gives it to someone new. It
  // captures by value because it runs after replace has returned.
  const auto replace = [](int k, const char* name) {
    return [=](GameState& g) {
      P(g, k) = FreshPlayerRecord(FreshSource::kPurge);
      if (name != nullptr) {
        P(g, k).realName = std::string(name) + std::string(30, ' ');
        P(g, k).handle = name;
      }
    };
  };
  RunCases({
      {"own slot purged and taken: nothing of the visit goes there",
       replace(1, "DAN"),
       [](GameState& g) {
         P(g, 1).members = 300;
         g.absence.daysAway[0] = 0;
       },
       nullptr,
       {1}},
      {"a rival purged: the sabotage and its message go, the visit's own changes stay",
       replace(2, nullptr),
       [](GameState& g) {
         // Bob's slot is blank now, so the sabotage counts as dropped slot 2 and the message as
         // one dropped post. The cash belongs to slot 1, whose player is unchanged, and still
         // merges.
         P(g, 2).members -= 3;
         P(g, 2).scandals += 3;
         PostMessage(g.board, 2, "ANN's whore caught you");
         P(g, 1).cash = Real48::FromDouble(2000);
       },
       [](GameState& g) { P(g, 1).cash = Real48::FromDouble(2000); },
       {2},
       1},
      {"same name in different letter case is another player",
       replace(2, "bob roe"),
       [](GameState& g) { P(g, 2).street = 50; },
       nullptr,
       {2}},
      {"a rival untouched by the visit: nothing to drop", replace(3, "EVE"), nullptr, nullptr},
  });
}

TEST(MergeTest, EnrolmentAppliesWhileTheSlotIsStillFree) {
  const auto enrol = [](const char* name) {
    return [=](GameState& g) {
      P(g, 5).realName.Assign(std::string(name) + std::string(30, ' '));
      P(g, 5).handle.Assign(name);
    };
  };
  const auto enrol_and_post = [=](GameState& g) {
    // The post goes to a player the files do not have yet. It survives because holders are judged
    // before the merge, when slot 5 is blank in both base and files.
    enrol("EVE")(g);
    PostMessage(g.board, 5, "You woke up with a hangover");
  };
  // These rows run as player 5, so losing slot 5 must also set ownSlotDropped.
  RunCases({{"enrolled", nullptr, enrol("EVE"), enrol("EVE")},
            {"enrolled, with news for the new player", nullptr, enrol_and_post, enrol_and_post},
            {"another new caller got there first", enrol("FAY"), enrol("EVE"), nullptr, {5}},
            {"the same caller enrolled there from another node: one player, both visits",
             [=](GameState& g) {
               // A slot blank in the base, with the same realName in files and visit, counts as
               // one player. Both enrolments merge: members add up to 7 + 2 = 9, and the visit's
               // handle replaces the other's.
               enrol("EVE")(g);
               P(g, 5).members = 7;
             },
             [=](GameState& g) {
               enrol("EVE")(g);
               P(g, 5).handle.Assign("Eve Two");
               P(g, 5).members = 2;
             },
             [=](GameState& g) {
               P(g, 5).handle.Assign("Eve Two");
               P(g, 5).members = 9;
             }}},
           5);
}

TEST(MergeTest, BoardFreesAndPosts) {
  RunCases({
      {"messages read are freed", nullptr,
       [](GameState& g) {
         g.board.slots[0].recipient = 0;
         g.board.slots[2].recipient = 0;
       },
       [](GameState& g) {
         g.board.slots[0].recipient = 0;
         g.board.slots[2].recipient = 0;
       }},
      {"a slot someone else reused is not freed",
       [](GameState& g) {
         g.board.slots[2].recipient = 3;
         g.board.slots[2].text = "BOB spied on you.";
       },
       [](GameState& g) { g.board.slots[2].recipient = 0; }, nullptr},
      // Another visit of the same caller read both messages; a new one of
      // the same text went to the lowest free slot, where the first was.
      {"a message read elsewhere and sent again is not freed",
       [](GameState& g) {
         // The new message lands at index 0 and looks just like the base's. Index 2 is free,
         // though, which shows that another visit of player 1 did the reading, so index 0 is kept.
         g.board.slots[0].recipient = g.board.slots[2].recipient = 0;
         PostMessage(g.board, 1, "BOB spied on you.");
       },
       [](GameState& g) { g.board.slots[0].recipient = g.board.slots[2].recipient = 0; }, nullptr},
      // What the files cannot tell: the only message read here was read
      // there too and sent again to the same slot. It looks unread, and goes.
      {"what remains: the only message read, read elsewhere and sent again",
       [](GameState& g) {
         // Index 0 is still taken, so the repost returns to index 2. No message this visit read is
         // seen to have vanished, so nothing hints at a second reader.
         g.board.slots[2].recipient = 0;
         PostMessage(g.board, 1, "You woke up with a hangover");
       },
       [](GameState& g) { g.board.slots[2].recipient = 0; },
       [](GameState& g) { g.board.slots[2].recipient = 0; }},
      {"posts take the free slots of now, in order",
       [](GameState& g) { PostMessage(g.board, 3, "BOB spied on you."); },
       [](GameState& g) {
         // In the visit's image these sit at indexes 3 and 4. The other program's post holds 3 by
         // now, so they move to 4 and 5 in the same order.
         PostMessage(g.board, 2, "first");
         PostMessage(g.board, 3, "second");
       },
       [](GameState& g) {
         // Written by index instead of with PostMessage, so the expected places do not depend on
         // the slot rule.
         g.board.slots[4] = Base().board.slots[4];
         g.board.slots[4].recipient = 2;
         g.board.slots[4].text = "first";
         g.board.slots[5].recipient = 3;
         g.board.slots[5].text = "second";
       }},
      {"on a full board a post replaces slot 400",
       [](GameState& g) {
         // Only free slots are filled, which leaves the three base messages alone. The visit saw
         // room and posted at index 3; here the same post ends up at index 399, over the filler.
         for (auto& slot : g.board.slots) {
           if (slot.recipient == 0) slot.recipient = 3, slot.text = "filler";
         }
       },
       [](GameState& g) { PostMessage(g.board, 2, "ANN spied on you."); },
       [](GameState& g) {
         g.board.slots[399].recipient = 2;
         g.board.slots[399].text = "ANN spied on you.";
       }},
  });
}

TEST(MergeTest, AMessageToAPlayerOnlineWaitsForTheirNextVisit) {
  // Ann (1) and Bob (2) play at once from the same files. Ann reads her two
  // messages and spies on Bob; Bob reads his and spies on Ann.
  const GameState base = Base();
  GameState ann = base, bob = base;
  ann.board.slots[0].recipient = ann.board.slots[2].recipient = 0;
  PostMessage(ann.board, 2, "ANN spied on you.");
  // Freeing index 1 makes it Bob's lowest free slot, so his news for Ann replaces the message he
  // read. The merge must treat that one slot as both a read and a post.
  bob.board.slots[1].recipient = 0;
  PostMessage(bob.board, 1, "BOB spied on you.");
  P(bob, 2).street = 40;

  // Ann is saved first, so Bob's merge meets her new message at index 0. It has the text Bob read
  // at index 1, but slots are compared one by one, so only index 1 is freed.
  GameState files = base;
  (void)MergeVisit(files, base, ann, 1);
  const MergeReport report = MergeVisit(files, base, bob, 2);
  EXPECT_TRUE(report.droppedSlots.empty());
  EXPECT_EQ(files.board.slots[0].recipient, 2);  // Ann's news for Bob stays
  EXPECT_EQ(files.board.slots[0].text.str(), "ANN spied on you.");
  EXPECT_EQ(files.board.slots[1].recipient, 1);  // Bob's news for Ann
  EXPECT_EQ(files.board.slots[1].text.str(), "BOB spied on you.");
  EXPECT_EQ(files.board.slots[2].recipient, 0);
  EXPECT_EQ(FindFreeMessageSlot(files.board), 3);
  EXPECT_EQ(P(files, 2).street, 40);
}

TEST(MergeTest, AVisitAloneIsSavedByteForByte) {
  std::mt19937 rng(1234);
  for (int run = 0; run < 300; ++run) {
    const GameState base = testing::RandomBase(rng);
    const int playerNo = 1 + static_cast<int>(rng() % kMaxPlayers);
    const GameState mine = testing::RandomVisit(base, playerNo, rng);
    // Nobody else committed, so every difference is the visit's and the result must be its image,
    // with nothing dropped.
    GameState current = base;
    const MergeReport report = MergeVisit(current, base, mine, playerNo);
    ASSERT_EQ(GameBytes(current), GameBytes(mine)) << "run " << run;
    ASSERT_TRUE(report.droppedSlots.empty());
    ASSERT_EQ(report.droppedPosts, 0);
  }
}

TEST(MergeTest, RefreshingBeforeTheMergeChangesNothingInTheFiles) {
  // Whether a visit refreshed its view of the others (any number of times)
  // or not, its save writes the same bytes: the refresh only moves where
  // the others' changes are counted from.
  std::mt19937 rng(4321);
  for (int run = 0; run < 300; ++run) {
    const GameState base = testing::RandomBase(rng);
    const int playerNo = 1 + static_cast<int>(rng() % kMaxPlayers);
    const GameState mine = testing::RandomVisit(base, playerNo, rng);
    // Meanwhile other visits saved, and the night may have run over a slot.
    GameState current = base;
    // Each of these one to three visits starts from the original base, so they overlap one another
    // too. The player drawn may even be playerNo.
    for (int others = 1 + static_cast<int>(rng() % 3); others > 0; --others) {
      const int other = 1 + static_cast<int>(rng() % kMaxPlayers);
      (void)MergeVisit(current, base, testing::RandomVisit(base, other, rng), other);
    }
    if (rng() % 4 == 0)
      ResetToFresh(current.roster.At(1 + static_cast<int>(rng() % 50)), FreshSource::kPurge);

    GameState merged = current;
    (void)MergeVisit(merged, base, mine, playerNo);
    GameState refreshed_base = base, refreshed = mine;
    RefreshVisit(current, refreshed_base, refreshed, playerNo);
    // A repeat against the same files must add nothing: base already equals current for the
    // others, so current + (mine - base) gives mine again.
    if (rng() % 2 == 0) RefreshVisit(current, refreshed_base, refreshed, playerNo);
    GameState after_refresh = current;
    (void)MergeVisit(after_refresh, refreshed_base, refreshed, playerNo);
    ASSERT_EQ(GameBytes(after_refresh), GameBytes(merged)) << "run " << run;
  }
}

TEST(MergeTest, RefreshShowsOthersTheirCurrentRecordsWithPendingChanges) {
  const GameState base = Base();
  GameState current = base;
  P(current, 2).members = 150;                             // Bob recruited
  P(current, 3) = FreshPlayerRecord(FreshSource::kPurge);  // Cal was deleted
  P(current, 1).street = 60;                               // not shown to the visit itself

  GameState visit_base = base, mine = base;
  P(mine, 2).members -= 5;  // Ann's whore got Bob
  PostMessage(mine.board, 2, "to Bob");
  PostMessage(mine.board, 3, "to Cal");
  P(mine, 1).cash = Real48::FromDouble(100);
  RefreshVisit(current, visit_base, mine, 1);

  EXPECT_EQ(P(mine, 2).members, 145);
  EXPECT_TRUE(IsEmptySlot(P(mine, 3)));
  // The refresh skips the visit's own record, so it keeps 20 although the files have 60.
  EXPECT_EQ(P(mine, 1).street, 20);
  EXPECT_EQ(P(mine, 1).cash.Value(), 100);
  EXPECT_EQ(mine.board.slots[3].recipient, 2);
  EXPECT_EQ(mine.board.slots[4].recipient, 0);  // the message for Cal is void

  // The pending changes still land once at the end, on whatever is there then.
  GameState files = current;
  // The refresh left 145 in mine and 150 in the base, so the pending loss is still -5 and 160
  // becomes 155. Had the base stayed at 100, the 145 would count as a gain of 45.
  P(files, 2).members = 160;
  (void)MergeVisit(files, visit_base, mine, 1);
  EXPECT_EQ(P(files, 2).members, 155);
  EXPECT_EQ(P(files, 1).cash.Value(), 100);
  EXPECT_EQ(files.board.slots[3].recipient, 2);
  EXPECT_EQ(files.board.slots[4].recipient, 0);
}

}  // namespace
}  // namespace pewq
