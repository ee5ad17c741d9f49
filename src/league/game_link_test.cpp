// Play between boards through real boards (databases, keys, game folders
// and their store) in one process: a hub (index 0, node 1), member A
// (index 1, node 2) and member B (index 2, node 3).
#include "league/game_link.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "league/league_testing.h"
#include "league/play.h"
#include "league/table.h"
#include "state/rules.h"
#include "tests/support/game_files.h"

namespace pewq::league {
namespace {

using testing::FastDir;
using testing::TestLeague;

// Two numberings meet in the calls below: board(), Open, Game and Settle take an index, while the
// target of PlaceOrder, an Outgoing's peer and origin and a table's node take the node, one
// higher. PlaceOrder(kA, 3, ...) thus sends from index 1 to the board at index 2.
constexpr int kHub = 0, kA = 1, kB = 2;

// Lines come in the order of the message slots, so the tests that compare whole vectors also check
// the order in which messages were added.
std::vector<std::string> MessagesOf(const GameState& state, int slot) {
  std::vector<std::string> lines;
  for (const MessageRecord& m : state.board.slots) {
    if (m.recipient == slot) lines.push_back(m.text.str());
  }
  return lines;
}

// Gives -1 when the query yields no row, which cannot be mistaken for a count the tests expect.
int64_t Count(Board& board, const std::string& sql) {
  Statement q(board.db(), sql.c_str());
  return q.Step() ? q.Int(0) : -1;
}

// A seed whose first draw of 0..n-1 is at least (or below) a threshold.
uint64_t SeedWhereFirstDraw(int n, bool at_least, int threshold) {
  // Only the first draw is pinned, and only for this n: a seed found for 0..99 says nothing of a
  // draw from 0..9. The search has no end of its own, so the threshold must leave at least one
  // value that fits.
  for (uint64_t seed = 1;; ++seed) {
    Dice probe(seed);
    if ((probe.Draw(n) >= threshold) == at_least) return seed;
  }
}

// Each test starts with three players a board, 100000 in cash each, and one exchange already done,
// so that the boards know each other's players before an order is placed.
class PlayTest : public ::testing::Test {
 protected:
  PlayTest() : league_(dir_.path(), 2) {
    league_.AddGames(3, 100000);
    league_.Exchange(quiet_);
  }

  // Every call makes a new order id, so two calls are two orders even with equal arguments. A test
  // that repeats one order has to keep the returned value. The sender is slot 1 of A throughout.
  Order Sabotage(int whore, uint8_t to_slot = 2, const std::string& handle = "B3 P2") {
    return {NewOrderId(), OrderKind::kSabotage,        1, "B2 P1", to_slot,
            handle,       static_cast<uint8_t>(whore), ""};
  }

  // The folder is declared before the league because members are built in this order and torn down
  // in reverse: the league is constructed from its path and must be gone before the folder is.
  FastDir dir_;
  TestLeague league_;
  Dice quiet_{1};  // no order is resolved with it
};

// Follows one successful order the whole way: paid on A, resolved on B with B's draw, and reported
// back to A. The victim goes from 100000 to 90000 and gains 10 scandals; the sender is left with
// 89500.
TEST_F(PlayTest, ASabotageIsResolvedOnTheVictimsBoardAndItsResultComesBack) {
  const Order order = Sabotage(10);
  ASSERT_TRUE(league_.PlaceOrder(kA, 3, order).ok);
  // A draw of 9..99 (s of 10 and more) succeeds.
  Dice dice(SeedWhereFirstDraw(100, true, 9));
  league_.Exchange(dice);

  // The state is read again from the board's files, so what is checked is what was committed.
  const GameState b = league_.Game(kB);
  const PlayerRecord& victim = b.roster.At(2);
  EXPECT_EQ(victim.scandals, 10);
  EXPECT_EQ(victim.cash.Value(), 90000);
  EXPECT_EQ(victim.righteousness, 100);  // general edition: from 0 it rises
  EXPECT_EQ(MessagesOf(b, 2), (std::vector<std::string>{"B2 P1 of Board 2 sabotaged you.",
                                                        "Check your stats for losses"}));
  const GameState a = league_.Game(kA);
  // The price, 10500 for a whore of 10, was taken when the order was placed; the result that comes
  // back adds messages and no refund.
  EXPECT_EQ(a.roster.At(1).cash.Value(), 100000 - 10500);
  EXPECT_EQ(a.roster.At(1).dailyTime, 985);
  EXPECT_EQ(MessagesOf(a, 1),
            (std::vector<std::string>{"Oh man what a scandal!!!  Headline news!!",
                                      "B3 P2 of Board 3 was caught with your whore"}));
  auto board_a = league_.Open(kA);
  EXPECT_EQ(Count(*board_a, "SELECT count(*) FROM orders WHERE outcome = 1"), 1);

  // Nothing more happens however often the league talks.
  const auto before = pewq::testing::FolderBytes(league_.board(kB).dir);
  // The same order and result are still known to the databases, so another exchange would show an
  // effect that is applied a second time.
  league_.Exchange(dice);
  EXPECT_EQ(pewq::testing::FolderBytes(league_.board(kB).dir), before);
  EXPECT_EQ(MessagesOf(league_.Game(kA), 1).size(), 2u);
}

// Here the seed is searched over 0..9, for a whore of 1, where the order of 10 above used 0..99. A
// first draw of 0..8 is below the threshold of 9 and makes the order fail.
TEST_F(PlayTest, TheViceSquadLeavesTheVictimAlone) {
  ASSERT_TRUE(league_.PlaceOrder(kA, 3, Sabotage(1)).ok);
  Dice dice(SeedWhereFirstDraw(10, false, 9));  // s of 1..9
  const GameState before = league_.Game(kB);
  league_.Exchange(dice);
  // Compares the whole game state, so a stray message to the victim would fail the test as surely
  // as lost cash.
  EXPECT_EQ(pewq::testing::GameBytes(league_.Game(kB)), pewq::testing::GameBytes(before));
  EXPECT_EQ(MessagesOf(league_.Game(kA), 1),
            (std::vector<std::string>{"Sorry the whore you hired got nabbed by the vice squad",
                                      "No effect to B3 P2 of Board 3"}));
}

// An order names its victim by slot and by handle, and both must still agree on the victim's
// board. One taken by somebody else and one that is empty bounce with different words.
TEST_F(PlayTest, AnOrderForAPlayerNoLongerThereBounces) {
  // B's slot 2 has another player now; A still knows the old one.
  GameStore store(league_.board(kB).dir);
  ASSERT_TRUE(store
                  .Commit([](Transaction& t) {
                    // Changed in B's files alone and not exchanged before the order is placed, so
                    // A still addresses the former player.
                    t.state().roster.At(2).handle.Assign("Newcomer");
                    return Decision::kWrite;
                  })
                  .ok);
  ASSERT_TRUE(league_.PlaceOrder(kA, 3, Sabotage(3)).ok);
  // Slot 3 does have a player, B3 P3, so this one bounces on the handle and not on an empty slot.
  ASSERT_TRUE(league_.PlaceOrder(kA, 3, Sabotage(3, 3, "Gone Away")).ok);
  // The expected lines do not depend on a draw, so no seed is searched for.
  Dice dice(7);
  league_.Exchange(dice);
  EXPECT_TRUE(MessagesOf(league_.Game(kB), 2).empty());
  EXPECT_EQ(MessagesOf(league_.Game(kA), 1),
            (std::vector<std::string>{"Your whore found no B3 P2 on Board 3:",
                                      "another preacher has that place there now",
                                      "Your whore found no Gone Away on Board 3:",
                                      "another preacher has that place there now"}));
  // An empty slot says so.
  ASSERT_TRUE(league_.PlaceOrder(kA, 3, Sabotage(3, 9, "Nobody")).ok);
  // Slot 9 lies beyond the three players made by the fixture. A's four earlier lines are still on
  // its message board, hence the look at the last line only.
  league_.Exchange(dice);
  EXPECT_EQ(MessagesOf(league_.Game(kA), 1).back(), "that preacher has left the game there");
}

// The letter stands before the spy notice although it was placed second: it starts at the hub,
// while A's order first has to reach the hub to be passed on. A letter takes two lines, the
// sender's and the text.
TEST_F(PlayTest, SpyNoticesAndLettersArriveAsTheGamesMessages) {
  ASSERT_TRUE(
      league_.PlaceOrder(kA, 3, {NewOrderId(), OrderKind::kSpy, 1, "B2 P1", 3, "B3 P3", 0, ""}).ok);
  ASSERT_TRUE(league_
                  .PlaceOrder(kHub, 3,
                              {NewOrderId(), OrderKind::kLetter, 2, "B1 P2", 3, "B3 P3", 0,
                               "Repent, brother!"})
                  .ok);
  league_.Exchange(quiet_);
  EXPECT_EQ(MessagesOf(league_.Game(kB), 3),
            (std::vector<std::string>{"B1 P2 of Board 1 writes:", "Repent, brother!",
                                      "B2 P1 of Board 2 spied on you."}));
}

TEST(NamedLine, CutsTheBoardsNameToFitTheBoard) {
  EXPECT_EQ(NamedLine("", "Al", " of ", "Board", " spied on you."), "Al of Board spied on you.");
  // The handle takes 30 characters, the joint 4 and the ending 15, together 49. That leaves 26 of
  // the 60 B's in a line of 75, and the ending must come through whole.
  const std::string handle(30, 'H');
  const std::string line = NamedLine("", handle, " of ", std::string(60, 'B'), " sabotaged you.");
  EXPECT_EQ(line.size(), 75u);
  EXPECT_EQ(line.substr(line.size() - 15), " sabotaged you.");
}

// ---- Killed at every step

// Runs f in a child process that dies (as by a kill) at the named step.
// Returns whether it got there.
bool DiesAt(const std::string& step, const std::function<void(CommitObserver&, StepHook)>& f) {
  // One object serves both as the store's observer and, through the lambda below, as Settle's
  // hook, so a step of either kind can be named. It is matched by name, and the child dies at the
  // first step so called.
  struct Stop : CommitObserver {
    std::string at;
    void Step(std::string_view s) override {
      // _exit runs no destructors and no exit handlers, so locks, journals and open databases are
      // left as a kill would leave them.
      if (s == at) _exit(42);
    }
  };
  // The child works on copied memory; only what it did to the files reaches the parent. A failed
  // expectation inside the child is therefore not seen by the test.
  const pid_t pid = fork();
  if (pid == 0) {
    Stop stop;
    stop.at = step;
    f(stop, [&stop](std::string_view s) { stop.Step(s); });
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // 42 means the step was reached. A run that finishes without meeting it exits with 0 and gives
  // false, which catches a step name that no longer occurs.
  return WIFEXITED(status) && WEXITSTATUS(status) == 42;
}

// Every step a run takes, in order.
struct Recorder : CommitObserver {
  std::vector<std::string> steps;
  void Step(std::string_view s) override { steps.emplace_back(s); }
};

// The target is removed first, since copying over it would keep files the last round had added,
// such as a journal from a killed commit.
void CopyTree(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::filesystem::remove_all(to);
  std::filesystem::copy(from, to, std::filesystem::copy_options::recursive);
}

// Runs the settling once undisturbed to learn its steps and its final bytes, then kills a child at
// each of those steps and lets a second run finish. Whatever the step, the end must be the same as
// without the kill.
TEST_F(PlayTest, KilledAtEveryStepOfApplyingAnOrderItIsAppliedOnce) {
  ASSERT_TRUE(league_.PlaceOrder(kA, 3, Sabotage(10)).ok);
  // The order reaches B's database; B's game has not seen it yet.
  for (const Outgoing& o : league_.ScanGame(kA, quiet_)) league_.DeliverGame(kHub, {o}, quiet_);
  // Deliver is used for B in place of DeliverGame: the packet is taken into the database and the
  // settling is left for the rounds below.
  for (const Outgoing& o : league_.Scan(kHub, league_.GameStandings(kHub))) {
    if (o.peer == 3) league_.Deliver(kB, {o});
  }
  const std::filesystem::path b = league_.board(kB).dir;
  const std::filesystem::path saved = dir_.path() / "saved";
  // Every round starts from this copy. It is taken after the delivery and before the first
  // settling, so the effect is waiting again each time.
  CopyTree(b, saved);
  // The undisturbed run, the child and the run after it all get this seed. If the child dies
  // before its commit, the order is resolved anew and must draw the same value for the bytes to
  // match.
  const uint64_t seed = SeedWhereFirstDraw(100, true, 9);

  // Uninterrupted: what the files and the database must end as.
  Recorder recorder;
  Dice whole(seed);
  // The hook and the store's observer write to one recorder, so Settle's own steps and those of
  // its commits form a single list in the order they happen.
  ASSERT_TRUE(league_
                  .Settle(
                      kB, whole, [&](std::string_view s) { recorder.Step(s); },
                      StoreOptions{kCommitLockWait, &recorder})
                  .ok);
  const auto expected = pewq::testing::FolderBytes(b);
  ASSERT_EQ(league_.Game(kB).roster.At(2).scandals, 10);
  // Guards the loop below, which would pass without testing anything if the recorder had stayed
  // empty.
  ASSERT_GE(recorder.steps.size(), 10u);

  for (const std::string& step : recorder.steps) {
    SCOPED_TRACE(step);
    CopyTree(saved, b);
    ASSERT_TRUE(DiesAt(step, [&](CommitObserver& stop, const StepHook& hook) {
      Dice dice(seed);
      (void)league_.Settle(kB, dice, hook, StoreOptions{kCommitLockWait, &stop});
    }));
    // A fresh Dice is needed because the child's draws happened in its own memory.
    Dice again(seed);
    const SettleReport r = league_.Settle(kB, again);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(pewq::testing::FolderBytes(b), expected);
    EXPECT_EQ(pewq::testing::LeftOvers(b), std::vector<std::string>{});
    auto board = league_.Open(kB);
    // The bytes prove the game was changed once; these two counts prove the same for the database,
    // where the effect is settled and its result queued for sending.
    EXPECT_EQ(Count(*board, "SELECT count(*) FROM effects WHERE settled_at IS NOT NULL"), 1);
    EXPECT_EQ(Count(*board, "SELECT count(*) FROM sendq WHERE type = 17"), 1) << "one result";
  }
}

// An order passes through two stages on the sender's board. PlaceOrder pays and puts it in the box
// in one commit; a settling then takes it into the database, and the next one drops it from the
// box. Children are killed in both stages.
TEST_F(PlayTest, KilledAtEveryStepOfPayingAndSendingAnOrderItIsPaidAndSentOnce) {
  const std::filesystem::path a = league_.board(kA).dir;
  const std::filesystem::path saved = dir_.path() / "saved";
  CopyTree(a, saved);
  // One order, with one id, is used in all rounds. That works because the folder is put back to
  // its state before the payment each time.
  const Order order = Sabotage(4);
  Recorder recorder;
  ASSERT_TRUE(league_.PlaceOrder(kA, 3, order, StoreOptions{kCommitLockWait, &recorder}).ok);
  const std::vector<std::string> pay_steps = recorder.steps;
  recorder.steps.clear();
  ASSERT_TRUE(league_.Settle(kA, quiet_, [&](std::string_view s) { recorder.Step(s); }, {}).ok);
  // These two are steps of Settle's hook and are tested on the first settling; the store's steps
  // added below belong to the commit of the second.
  std::vector<std::string> take_steps = {"box settled", "league recorded"};
  // The next settling drops what was taken from the box.
  ASSERT_TRUE(league_.Settle(kA, quiet_, {}, StoreOptions{kCommitLockWait, &recorder}).ok);
  for (const std::string& s : recorder.steps) take_steps.push_back(s);

  // Payment, order and queued packet must stand or fall together: either 95500 in cash with one
  // row in each table, or 100000 with none.
  auto check = [&](bool paid) {
    // Settled twice: whatever the box held is in the database, once.
    ASSERT_TRUE(league_.Settle(kA, quiet_).ok);
    // The first settling may only take the entry in; it is the second that empties the box, which
    // is checked last.
    ASSERT_TRUE(league_.Settle(kA, quiet_).ok);
    const GameState game = league_.Game(kA);
    EXPECT_EQ(game.roster.At(1).cash.Value(), paid ? 100000 - 4500 : 100000);
    auto board = league_.Open(kA);
    EXPECT_EQ(Count(*board, "SELECT count(*) FROM orders"), paid ? 1 : 0);
    EXPECT_EQ(Count(*board, "SELECT count(*) FROM sendq WHERE type = 16"), paid ? 1 : 0);
    const std::optional<Box> box = PeekBox(a);
    EXPECT_TRUE(!box || box->entries.empty()) << "the box is emptied";
  };
  // Once the journal has its final name the commit counts, and the next run completes it. A kill
  // at an earlier step leaves the player unpaid and the order unsent; from this step on both are
  // expected.
  const std::size_t first_new = [&] {
    for (std::size_t k = 0; k < pay_steps.size(); ++k) {
      if (pay_steps[k] == "journal renamed") return k;
    }
    return pay_steps.size();
  }();
  for (std::size_t k = 0; k < pay_steps.size(); ++k) {
    SCOPED_TRACE("paying: " + pay_steps[k]);
    CopyTree(saved, a);
    ASSERT_TRUE(DiesAt(pay_steps[k], [&](CommitObserver& stop, const StepHook&) {
      (void)league_.PlaceOrder(kA, 3, order, StoreOptions{kCommitLockWait, &stop});
    }));
    check(k >= first_new);
  }
  for (const std::string& step : take_steps) {
    SCOPED_TRACE("taking: " + step);
    CopyTree(saved, a);
    ASSERT_TRUE(league_.PlaceOrder(kA, 3, order).ok);
    Dice dice(1);
    // The hook's steps are met while the entry is being taken in, so the child makes the first
    // settling itself. For the store's steps that settling has to be complete, and the child dies
    // in the one that clears the box.
    if (step == "box settled" || step == "league recorded") {
      ASSERT_TRUE(DiesAt(step, [&](CommitObserver&, const StepHook& hook) {
        (void)league_.Settle(kA, dice, hook);
      }));
    } else {
      ASSERT_TRUE(league_.Settle(kA, dice).ok);
      ASSERT_TRUE(DiesAt(step, [&](CommitObserver& stop, const StepHook&) {
        (void)league_.Settle(kA, dice, {}, StoreOptions{kCommitLockWait, &stop});
      }));
    }
    // The order was placed in full before the child started, so at none of these steps may the
    // payment be missing.
    check(true);
  }
}

}  // namespace
}  // namespace pewq::league

namespace pewq::league {
namespace {

// Sets the mark in the game files only; the claim leaves the board when it is next scanned. Slots
// count from 1 and entries from 0, so slot 2 is entries[1].
void Win(TestLeague& league, int i, int slot) {
  GameStore store(league.board(i).dir);
  ASSERT_TRUE(store
                  .Commit([slot](Transaction& t) {
                    t.state().standing.entries[static_cast<std::size_t>(slot - 1)].winMark =
                        kWinMark;
                    return Decision::kWrite;
                  })
                  .ok);
}

// A file that cannot be read fails the test but still returns a default value, so the caller's
// checks go on.
LeagueEnd EndOn(const TestLeague& league, int i) {
  LeagueEnd end;
  std::string error;
  EXPECT_TRUE(ReadLeagueEnd(league.board(i).dir, end, error)) << error;
  return end;
}

TEST_F(PlayTest, ClaimsOfADayAreDecidedWhenItEndsInTheOrderTheyArrived) {
  Win(league_, kB, 2);
  Win(league_, kA, 1);
  // B's claim reaches the hub first, then A's: both of league day 1.
  for (int i : {kB, kA}) {
    // Each board's packets are delivered before the next board is scanned, which fixes the order
    // of arrival at the hub.
    for (const Outgoing& o : league_.ScanGame(i, quiet_)) league_.DeliverGame(kHub, {o}, quiet_);
  }
  league_.Exchange(quiet_);
  EXPECT_FALSE(EndOn(league_, kA).hasWinner) << "the day is not over";
  league_.SetToday("2025-03-15");
  // With the day changed, the hub can decide. Both claims are of the same day, so the earlier
  // arrival, B's, wins on all three boards.
  league_.Exchange(quiet_);
  for (int i : {kHub, kA, kB}) {
    const LeagueEnd end = EndOn(league_, i);
    EXPECT_TRUE(end.hasWinner) << i;
    EXPECT_EQ(end.winnerHandle, "B3 P2") << i;
    EXPECT_EQ(end.winnerBbs, "Board 3") << i;
  }
  // Every board's news tells it.
  LeagueTable table;
  std::string error;
  ASSERT_EQ(ReadLeagueTable(league_.board(kA).dir, std::nullopt, table, error), TableRead::kRead);
  ASSERT_FALSE(table.news.empty());
  EXPECT_EQ(table.news.front().text, "B3 P2 of Board 3 won the league's game!");
}

// The league day outranks arrival: B's claim of day 2 comes in first, A's claim of day 1 second,
// and A wins.
TEST_F(PlayTest, AClaimOfAnEarlierLeagueDayBeatsOneThatArrivedFirst) {
  // The hub starts day 2 (with news of its own) and only B hears of it.
  league_.SetToday("2025-03-15");
  GameStore hub_game(league_.board(kHub).dir);
  ASSERT_TRUE(hub_game
                  .Commit([](Transaction& t) {
                    t.state().roster.At(1).street = 7;
                    return Decision::kWrite;
                  })
                  .ok);
  for (const Outgoing& o : league_.ScanGame(kHub, quiet_)) {
    // The packets for A are passed over here, which keeps A on day 1 when it makes its claim.
    if (o.peer == 3) league_.DeliverGame(kB, {o}, quiet_);
  }
  Win(league_, kB, 2);
  Win(league_, kA, 1);
  for (int i : {kB, kA}) {
    for (const Outgoing& o : league_.ScanGame(i, quiet_)) league_.DeliverGame(kHub, {o}, quiet_);
  }
  // The hub is on day 2 already, so day 1 is over and one exchange settles the matter without
  // another change of date.
  league_.Exchange(quiet_);
  const LeagueEnd end = EndOn(league_, kB);
  EXPECT_TRUE(end.hasWinner);
  EXPECT_EQ(end.winnerHandle, "B2 P1") << "A's claim is of day 1, B's of day 2";
}

// The reset travels like other packets, so boards change games at different times. The test covers
// what that brings: a packet of the old game arriving late, a visit that delays the reset, and a
// packet of the new game that overtakes it.
TEST_F(PlayTest, ANewLeagueGameStartsEachBoardAnewOnceNobodyPlaysThere) {
  // A packet A made in the old game, still on its way when the game ends.
  GameStore a_store(league_.board(kA).dir);
  ASSERT_TRUE(a_store
                  .Commit([](Transaction& t) {
                    // An amount a fresh game does not have, by which the old game on A can be
                    // recognised while the reset waits.
                    t.state().roster.At(1).cash = Real48::FromDouble(123456);
                    return Decision::kWrite;
                  })
                  .ok);
  const std::vector<Outgoing> old = league_.ScanGame(kA, quiet_);
  ASSERT_EQ(old.size(), 1u);

  std::string error;
  uint64_t game = 0;
  {
    // The inner block closes the hub's database before Settle opens the board again.
    auto hub = league_.Open(kHub);
    game = hub->StartNewGame(league_.board(kHub).key, league_.Next(), error);
  }
  ASSERT_NE(game, 0u) << error;
  EXPECT_TRUE(EndOn(league_, kHub).resetDue);
  ASSERT_TRUE(league_.Settle(kHub, quiet_).resetStarted);
  EXPECT_EQ(pewq::testing::FolderBytes(league_.board(kHub).dir),
            pewq::testing::GameBytes(FreshGame(30)));
  EXPECT_FALSE(EndOn(league_, kHub).resetDue);

  // The old packet reaches the hub: counted in A's sequence, not applied.
  const TossReport late = league_.Deliver(kHub, old);
  ASSERT_EQ(late.results.size(), 1u);
  EXPECT_EQ(late.results[0].fate, Fate::kOldGame);

  // A caller plays on A: A's game waits for the visit to end.
  std::unique_ptr<Presence> visit;
  VisitInfo info;
  info.node = 4;
  // The visit carries the pid of the test itself, a process that is running for as long as the
  // visit has to count.
  info.pid = ::getpid();
  ASSERT_TRUE(a_store.EnterVisit(info, visit).ok);
  std::vector<Outgoing> reset_to_b;
  // A receives the reset now, but only into its database. B's copy is set aside so that A's first
  // packet of the new game can get there before it.
  for (const Outgoing& o : league_.ScanGame(kHub, quiet_)) {
    if (o.peer == 2) league_.Deliver(kA, {o});
    if (o.peer == 3) reset_to_b.push_back(o);
  }
  const SettleReport waiting = league_.Settle(kA, quiet_);
  EXPECT_FALSE(waiting.resetStarted);
  EXPECT_EQ(waiting.resetWaitsFor, std::vector<std::string>{"node 4"});
  EXPECT_EQ(league_.Game(kA).roster.At(1).cash.Value(), 123456) << "untouched while played";
  EXPECT_TRUE(EndOn(league_, kA).resetDue);

  // A's first packet of the new game reaches B before the hub's reset does:
  // it waits for it.
  visit.reset();
  // Dropping the Presence ended the visit, so the same call that had to wait now starts the new
  // game.
  ASSERT_TRUE(league_.Settle(kA, quiet_).resetStarted);
  EXPECT_EQ(pewq::testing::FolderBytes(league_.board(kA).dir),
            pewq::testing::GameBytes(FreshGame(30)));
  ASSERT_TRUE(a_store
                  .Commit([](Transaction& t) {
                    t.state().roster.At(1).realName.Assign("NEW ONE");
                    t.state().roster.At(1).handle.Assign("New One");
                    return Decision::kWrite;
                  })
                  .ok);
  for (const Outgoing& o : league_.ScanGame(kA, quiet_)) league_.Deliver(kHub, {o});
  std::vector<Outgoing> from_a;
  for (const Outgoing& o : league_.Scan(kHub, league_.GameStandings(kHub))) {
    // Picks what the hub relays for A and leaves out the hub's own packets, among them the reset
    // that B must not see yet.
    if (o.peer == 3 && o.origin == 2) from_a.push_back(o);
  }
  ASSERT_EQ(from_a.size(), 1u);
  const TossReport early = league_.Deliver(kB, from_a);
  EXPECT_EQ(early.results[0].fate, Fate::kHeld);
  EXPECT_EQ(early.results[0].reason, "waiting for the hub's new league game");
  league_.DeliverGame(kB, reset_to_b, quiet_);
  // With the reset in place the held packet can be applied; the player it carries then shows up in
  // B's table, and no board may have anything left in held.
  league_.Exchange(quiet_);
  bool seen = false;
  LeagueTable table;
  ASSERT_EQ(ReadLeagueTable(league_.board(kB).dir, std::nullopt, table, error), TableRead::kRead);
  for (const LeaguePlayer& lp : table.players) seen = seen || lp.player.handle == "New One";
  EXPECT_TRUE(seen) << "A's new game on B";
  EXPECT_EQ(pewq::testing::FolderBytes(league_.board(kB).dir),
            pewq::testing::GameBytes(FreshGame(30)));
  for (int i : {kHub, kA, kB}) {
    auto board = league_.Open(i);
    EXPECT_EQ(board->Info().gameId, game) << i;
    EXPECT_EQ(Count(*board, "SELECT count(*) FROM held"), 0) << i;
  }
}

// Three changes on A are told apart: a jump announced by the sysop, a jump without a word, and a
// gain that fits a day. The first two are marked, the third is not, and none is held back.
TEST_F(PlayTest, JumpsBeyondWhatTheDaysCanBringAreMarkedNeverDropped) {
  // The sysop of A gives a player half a billion, and says so.
  GameStore store(league_.board(kA).dir);
  ASSERT_TRUE(store
                  .Commit([](Transaction& t) {
                    t.state().roster.At(1).cash = Real48::FromDouble(5e8);
                    const SysopEdit edit{1, "B2 P1", "cash 100000 -> 500000000"};
                    // The notice goes into the box in the same commit as the cash, so the edit
                    // cannot reach the files without its announcement.
                    EXPECT_TRUE(AddToBox(t, {{BoxEntry::Kind::kOutgoing, 99, 0,
                                              static_cast<uint16_t>(RecordType::kSysopEdit),
                                              EncodeSysopEdit(edit)}})
                                    .ok);
                    return Decision::kWrite;
                  })
                  .ok);
  league_.Exchange(quiet_);
  // Another player's choir jumps without a word, and a third earns a day's worth.
  ASSERT_TRUE(store
                  .Commit([](Transaction& t) {
                    t.state().roster.At(2).choir = 3000;
                    t.state().roster.At(3).cash = Real48::FromDouble(100000 + 1e6);
                    return Decision::kWrite;
                  })
                  .ok);
  league_.Exchange(quiet_);
  auto hub = league_.Open(kHub);
  const std::vector<FairPlayMark> marks = hub->Marks();
  // The newest mark comes first: the choir of the second exchange is marks[0], the cash of the
  // first is marks[1]. Both jumps are marked; the notice only sets edited.
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_EQ(marks[1].field, "cash");
  EXPECT_EQ(marks[1].slot, 1);
  EXPECT_TRUE(marks[1].edited);
  EXPECT_EQ(marks[0].field, "choir");
  EXPECT_EQ(marks[0].slot, 2);
  EXPECT_FALSE(marks[0].edited);
  // Shown, not dropped: the standings hold the values, with their marks.
  LeagueTable table;
  std::string error;
  ASSERT_EQ(ReadLeagueTable(league_.board(kHub).dir, std::nullopt, table, error), TableRead::kRead);
  for (const LeaguePlayer& lp : table.players) {
    if (lp.node != 2) continue;
    if (lp.player.slot == 1) {
      EXPECT_EQ(lp.player.cash, 5e8);
    }
    if (lp.player.slot == 2) {
      EXPECT_EQ(lp.player.choir, 3000);
    }
    EXPECT_EQ(lp.marks.size(), lp.player.slot == 3 ? 0u : 1u) << int{lp.player.slot};
  }
}

}  // namespace
}  // namespace pewq::league
