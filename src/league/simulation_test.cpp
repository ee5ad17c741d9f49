// Many boards in one process through a transport that loses, duplicates
// and reorders packets (seeded): once the network quiets, every board holds
// every other board's latest standings, and every board applied every
// origin's packets exactly once, in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "league/board.h"
#include "league/league_testing.h"
#include "league/table.h"

namespace pewq::league {
namespace {

using testing::TestLeague;

using testing::FastDir;

// The count of members leaves out the hub, so 2 members make 3 boards. The two chances apply to
// each packet sent during the lossy rounds.
struct SimulationCase {
  int members;
  int rounds;
  unsigned seed;
  double drop;
  double duplicate;
};

class Simulation : public ::testing::TestWithParam<SimulationCase> {};

// Makes one to four players in rising slot order. The final comparison relies on that order, as it
// sorts only what it read back and not what is expected.
Standings RandomStandings(std::mt19937& rng, int board) {
  Standings s;
  const int players = static_cast<int>(rng() % 4) + 1;
  for (int k = 1; k <= players; ++k) {
    StandingsPlayer p;
    p.slot = static_cast<uint8_t>(k);
    // A new handle now and then makes a news line.
    p.handle =
        "B" + std::to_string(board) + " P" + std::to_string(k) + "v" + std::to_string(rng() % 3);
    p.street = static_cast<int16_t>(rng() % 99 + 1);
    p.members = static_cast<int16_t>(rng() % 500);
    // The half dollar shows whether cash keeps its fraction on its way through packet and
    // database.
    p.cash = static_cast<double>(rng() % 100000) + 0.5;
    s.players.push_back(p);
  }
  return s;
}

TEST_P(Simulation, ConvergesAndAppliesEachPacketOnce) {
  const SimulationCase c = GetParam();
  FastDir dir;
  TestLeague league(dir.path(), c.members, /*resend_after=*/2);
  // One seeded generator drives the losses, the shuffling and the standings. Adding or moving a
  // draw changes all that follows, so a seed gives the same run only for the same code and
  // standard library.
  std::mt19937 rng(c.seed);
  std::uniform_real_distribution<double> chance(0, 1);
  const int boards = league.size();
  // What each board last said about itself, by index; at the end all the others must hold exactly
  // this.
  std::vector<Standings> latest(static_cast<std::size_t>(boards));
  for (int i = 0; i < boards; ++i)
    latest[static_cast<std::size_t>(i)] = RandomStandings(rng, i + 1);

  struct InFlight {
    int to;
    Outgoing packet;
  };
  std::vector<InFlight> network;
  // Per receiving board and origin: every sequence it applied, in order.
  std::map<std::pair<int, uint16_t>, std::vector<uint64_t>> applied;
  uint64_t sent = 0, dropped = 0, duplicated = 0;

  // Hands over each waiting packet with the given chance and keeps the rest for a later round.
  // Since chance() stays below 1, a share of 1.0 delivers everything.
  auto deliver_some = [&](double share) {
    std::shuffle(network.begin(), network.end(), rng);
    std::vector<InFlight> later;
    // Packets for one board arrive together as a batch in shuffled order, so a later sequence can
    // come before an earlier one.
    std::map<int, std::vector<Outgoing>> batches;
    for (InFlight& f : network) {
      if (chance(rng) < share) {
        batches[f.to].push_back(std::move(f.packet));
      } else {
        later.push_back(std::move(f));
      }
    }
    network = std::move(later);
    for (auto& [to, batch] : batches) {
      const TossReport report = league.Deliver(to, batch);
      for (const TossResult& r : report.results) {
        // Records what the receiver says it applied, not what was delivered, so duplicates it
        // ignored leave no trace here.
        for (const Applied& a : r.applied) applied[{to, a.origin}].push_back(a.sequence);
      }
    }
  };
  // Scans every board and puts what it wants to send on the network. The simulation never resends
  // by itself: a dropped packet returns only if a later scan makes it again.
  auto scan_all = [&](bool lossy, bool change) {
    std::size_t made = 0;
    for (int i = 0; i < boards; ++i) {
      if (change && chance(rng) < 0.3) {
        latest[static_cast<std::size_t>(i)] = RandomStandings(rng, i + 1);
      }
      for (Outgoing& o : league.Scan(i, latest[static_cast<std::size_t>(i)])) {
        // Counts packets before any are dropped, so 0 means the boards themselves had nothing to
        // send.
        ++made;
        ++sent;
        const int to = TestLeague::IndexOf(o.peer);
        if (lossy && chance(rng) < c.drop) {
          ++dropped;
          continue;
        }
        if (lossy && chance(rng) < c.duplicate) {
          ++duplicated;
          // The duplicate is a copy and has to be pushed before the original is moved away below.
          network.push_back({to, o});
        }
        network.push_back({to, std::move(o)});
      }
    }
    return made;
  };

  for (int round = 0; round < c.rounds; ++round) {
    scan_all(/*lossy=*/true, /*change=*/true);
    deliver_some(0.6);
  }
  // The network quiets: nothing lost any more, nothing new to say.
  int quiet = 0;
  int rounds_to_quiet = 0;
  // One silent round proves little, because a board may still be waiting before it resends. Three
  // in a row are required, any packet starts the count again, and 100 rounds end a league that
  // never settles.
  for (; rounds_to_quiet < 100 && quiet < 3; ++rounds_to_quiet) {
    const std::size_t made = scan_all(/*lossy=*/false, /*change=*/false);
    deliver_some(1.0);
    quiet = made == 0 && network.empty() ? quiet + 1 : 0;
  }
  ASSERT_EQ(quiet, 3) << "still talking after " << rounds_to_quiet << " quiet rounds";

  for (int i = 0; i < boards; ++i) {
    LeagueTable table;
    std::string error;
    ASSERT_EQ(ReadLeagueTable(league.board(i).dir, std::nullopt, table, error), TableRead::kRead);
    // Groups the players by node, as one table holds the standings of all boards, the reader's own
    // included.
    std::map<uint16_t, std::vector<StandingsPlayer>> held;
    for (const LeaguePlayer& lp : table.players) held[lp.node].push_back(lp.player);
    for (int j = 0; j < boards; ++j) {
      // Already in slot order from RandomStandings, so only the list read back is sorted.
      std::vector<StandingsPlayer> expected = latest[static_cast<std::size_t>(j)].players;
      std::vector<StandingsPlayer> got = held[league.board(j).node];
      auto by_slot = [](const StandingsPlayer& a, const StandingsPlayer& b) {
        return a.slot < b.slot;
      };
      std::sort(got.begin(), got.end(), by_slot);
      EXPECT_EQ(got, expected) << "board " << i + 1 << " holds board " << j + 1 << "'s standings";
    }
    auto board = league.Open(i);
    Statement held_left(board->db(), "SELECT count(*) FROM held");
    ASSERT_TRUE(held_left.Step());
    EXPECT_EQ(held_left.Int(0), 0);
    // Exactly once, in order: every sequence of every origin from 1 to its
    // last, none twice.
    for (int j = 0; j < boards; ++j) {
      if (j == i) continue;
      const uint16_t origin = league.board(j).node;
      const std::vector<uint64_t>& seqs = applied[{i, origin}];
      // The origin's next number is still unused, so its last sent packet is one below it.
      const uint64_t last = league.Open(j)->Info().nextSequence - 1;
      // A member starts at its welcome from the hub: the hub made two
      // packets for each member it added before it (a welcome, a node list).
      const uint64_t first = origin == kHubNode ? 2 * static_cast<uint64_t>(i) - 1 : 1;
      std::vector<uint64_t> expected;
      for (uint64_t s = first; s <= last; ++s) expected.push_back(s);
      // Comparing whole lists catches a gap, a repeat and a wrong order at once.
      EXPECT_EQ(seqs, expected) << "board " << i + 1 << " applied node " << origin << "'s packets";
    }
    // Nothing kept for sending once everyone has everything.
    Statement kept(board->db(), "SELECT count(*) FROM packets");
    ASSERT_TRUE(kept.Step());
    EXPECT_EQ(kept.Int(0), 0) << "board " << i + 1;
  }
  // News lines: each origin's, once each, on every board.
  std::map<uint16_t, std::multiset<std::string>> hub_news;
  for (int i = 0; i < boards; ++i) {
    auto board = league.Open(i);
    std::map<uint16_t, std::multiset<std::string>> news;
    Statement q(board->db(), "SELECT node, sequence, text FROM news");
    while (q.Step()) {
      const auto b = q.Blob(2);
      news[static_cast<uint16_t>(q.Int(0))].insert(std::to_string(q.Int(1)) + " " +
                                                   std::string(b.begin(), b.end()));
    }
    // The hub has index 0 and is read first, so its news is the yardstick for the boards after it.
    if (i == 0) hub_news = news;
    for (const auto& [origin, lines] : news) {
      if (origin != kHubNode) {
        // Indexing gives an empty set for an origin the hub has no news of, so such lines show up
        // as a mismatch.
        EXPECT_EQ(lines, hub_news[origin]) << "board " << i + 1;
      }
    }
  }
  RecordProperty("packets", std::to_string(sent));
  std::cout << "[ simulation ] " << boards << " boards, " << c.rounds << " lossy rounds, seed "
            << c.seed << ": " << sent << " packets, " << dropped << " dropped, " << duplicated
            << " duplicated; quiet after " << rounds_to_quiet << " more rounds\n";
}

INSTANTIATE_TEST_SUITE_P(Sizes, Simulation,
                         ::testing::Values(SimulationCase{2, 30, 1, 0.3, 0.2},
                                           SimulationCase{4, 25, 7, 0.2, 0.2},
                                           SimulationCase{7, 20, 42, 0.25, 0.15},
                                           SimulationCase{11, 12, 2025, 0.2, 0.1}),
                         [](const ::testing::TestParamInfo<SimulationCase>& param_info) {
                           // Test names may hold only letters, digits and underscores and must
                           // differ: 2 members with seed 1 become "3Boards_Seed1".
                           return std::to_string(param_info.param.members + 1) + "Boards_Seed" +
                                  std::to_string(param_info.param.seed);
                         });

}  // namespace
}  // namespace pewq::league

namespace pewq::league {
namespace {

struct PlayCase {
  int members;
  int rounds;
  unsigned seed;
  double drop;
  double duplicate;
  double crash;  // the chance that a board's settling dies at a step
};

class PlaySimulation : public ::testing::TestWithParam<PlayCase> {};

// Thrown at a step to end a settling as a kill would: what was written
// stays written, nothing after it happens.
struct Killed {};

// Callers of every board sabotage, spy on and write to the players of the
// others, through a transport that loses, duplicates and reorders, while
// settlings die at random steps: once the network quiets, every order was
// paid once where it started and applied once where it went, every
// sabotage's result came back once, and no board's cash came from nowhere.
TEST_P(PlaySimulation, EveryOrderIsPaidOnceAndAppliedOnce) {
  const PlayCase c = GetParam();
  FastDir dir;
  TestLeague league(dir.path(), c.members, /*resend_after=*/2);
  constexpr int kPlayers = 3;
  // A board places at most 2 orders a round at up to 10,500 each, so 12 rounds cost at most
  // 252,000 and the fees alone cannot use up one player's million.
  constexpr double kCash = 1e6;
  league.AddGames(kPlayers, kCash);
  std::mt19937 rng(c.seed);
  std::uniform_real_distribution<double> chance(0, 1);
  Dice dice(c.seed);
  const int boards = league.size();

  // The test's own record of every order, kept apart from the databases it is later compared with.
  struct Placed {
    int board;
    uint16_t node;  // the victim's
    Order order;
  };
  std::vector<Placed> placed;
  std::vector<double> fees(static_cast<std::size_t>(boards), 0);
  int crashes = 0;

  // Settles one board, starting again after each kill until a run gets through. It returns nothing
  // because the ASSERT macros need a void function; a failed one leaves this lambda, not the whole
  // test.
  auto settle = [&](int i) {
    // Can end the run at any observed step. The same object watches both the settling's own steps
    // and those of the game store's commit, so a kill can fall between the two or inside either.
    struct Crash : CommitObserver {
      std::mt19937* rng;
      double p;
      void Step(std::string_view) override {
        if (std::uniform_real_distribution<double>(0, 1)(*rng) < p) throw Killed{};
      }
    } crash;
    crash.rng = &rng;
    crash.p = c.crash;
    // Has no limit on tries, so the chance of a crash must stay well below 1; the cases use 0.05
    // and 0.08.
    for (;;) {
      try {
        const SettleReport r = league.Settle(
            i, dice, [&](std::string_view s) { crash.Step(s); },
            StoreOptions{kCommitLockWait, &crash});
        ASSERT_TRUE(r.ok) << r.error;
        return;
      } catch (const Killed&) {
        ++crashes;  // the next run finds what this one left
      }
    }
  };

  auto place_orders = [&](int i) {
    LeagueTable table;
    std::string error;
    ASSERT_EQ(ReadLeagueTable(league.board(i).dir, std::nullopt, table, error), TableRead::kRead);
    std::vector<LeaguePlayer> rivals;
    for (const LeaguePlayer& lp : table.players) {
      if (lp.node != league.board(i).node) rivals.push_back(lp);
    }
    // Targets come from the standings this board holds. Until those of another board have arrived
    // it has nobody to write to and places nothing.
    if (rivals.empty()) return;
    const int count = static_cast<int>(rng() % 3);
    for (int k = 0; k < count; ++k) {
      const LeaguePlayer& target = rivals[rng() % rivals.size()];
      Order o;
      o.id = NewOrderId();
      o.fromSlot = static_cast<uint8_t>(rng() % kPlayers + 1);
      // Slot and handle must belong together, so the handle is derived from the slot just drawn.
      o.fromHandle = TestLeague::Handle(league.board(i).node, o.fromSlot);
      o.toSlot = target.player.slot;
      o.toHandle = target.player.handle;
      const unsigned kind = rng() % 3;
      o.kind = kind == 0 ? OrderKind::kSabotage : kind == 1 ? OrderKind::kSpy : OrderKind::kLetter;
      // Orders keep to the rules the decoder checks: a whore from 1 to 10 for a sabotage only, and
      // text for a letter only.
      if (o.kind == OrderKind::kSabotage) o.whore = static_cast<uint8_t>(rng() % 10 + 1);
      if (o.kind == OrderKind::kLetter) o.text = "Letter " + std::to_string(o.id % 1000);
      ASSERT_TRUE(league.PlaceOrder(i, target.node, o).ok);
      // What the sender should have paid: whore 3 costs 1000 * 3 + 500 = 3500. Spy orders and
      // letters add nothing, so they must leave the cash alone.
      if (o.kind == OrderKind::kSabotage)
        fees[static_cast<std::size_t>(i)] += 1000.0 * o.whore + 500;
      placed.push_back({i, target.node, o});
    }
  };

  std::vector<std::pair<int, Outgoing>> network;
  auto scan_all = [&](bool lossy) {
    std::size_t made = 0;
    for (int i = 0; i < boards; ++i) {
      // Settles before scanning, so that the standings sent out are those of the game after its
      // settling.
      settle(i);
      for (Outgoing& o : league.Scan(i, league.GameStandings(i))) {
        ++made;
        const int to = TestLeague::IndexOf(o.peer);
        if (lossy && chance(rng) < c.drop) continue;
        if (lossy && chance(rng) < c.duplicate) network.emplace_back(to, o);
        // The receiver's index was taken from the packet above, before this move empties it.
        network.emplace_back(to, std::move(o));
      }
    }
    return made;
  };
  auto deliver_some = [&](double share) {
    std::shuffle(network.begin(), network.end(), rng);
    std::vector<std::pair<int, Outgoing>> later;
    std::map<int, std::vector<Outgoing>> batches;
    for (auto& [to, o] : network) {
      if (chance(rng) < share) {
        batches[to].push_back(std::move(o));
      } else {
        later.emplace_back(to, std::move(o));
      }
    }
    network = std::move(later);
    for (auto& [to, batch] : batches) {
      league.Deliver(to, batch);
      // Settles straight after each delivery, so fresh orders and results also meet the chance of
      // a kill.
      settle(to);
    }
  };

  for (int round = 0; round < c.rounds; ++round) {
    for (int i = 0; i < boards; ++i) place_orders(i);
    scan_all(/*lossy=*/true);
    deliver_some(0.6);
  }
  int quiet = 0;
  int rounds_to_quiet = 0;
  // The same wait for three silent rounds as above. The chance of a kill stays on, so settling
  // must also come to rest despite crashes.
  for (; rounds_to_quiet < 100 && quiet < 3; ++rounds_to_quiet) {
    const std::size_t made = scan_all(/*lossy=*/false);
    deliver_some(1.0);
    quiet = made == 0 && network.empty() ? quiet + 1 : 0;
  }
  ASSERT_EQ(quiet, 3) << "still talking after " << rounds_to_quiet << " quiet rounds";

  // Paid once where it started; applied once where it went; one result back.
  std::map<uint64_t, const Placed*> by_id;
  // Points into placed, which must not grow from here on, or the pointers would be left dangling.
  for (const Placed& p : placed) by_id[p.order.id] = &p;
  // Both lists are filled from the databases of all boards: the cash each board's players lost,
  // and the message lines each board should show.
  std::vector<double> lost(static_cast<std::size_t>(boards), 0);
  std::vector<int> messages(static_cast<std::size_t>(boards), 0);
  int sabotages = 0;
  for (int i = 0; i < boards; ++i) {
    auto board = league.Open(i);
    {
      Statement q(board->db(), "SELECT count(*) FROM orders");
      ASSERT_TRUE(q.Step());
      int64_t sent = 0;
      for (const Placed& p : placed) sent += p.board == i ? 1 : 0;
      EXPECT_EQ(q.Int(0), sent) << "board " << i + 1 << " recorded each order once";
    }
    Statement r(board->db(), "SELECT id, kind, result FROM orders");
    while (r.Step()) {
      if (r.Int(1) != static_cast<int64_t>(OrderKind::kSabotage)) continue;
      ++sabotages;
      // Every sabotage must have its answer by now, whatever its outcome, since the network is
      // quiet.
      ASSERT_FALSE(r.IsNull(2)) << "order " << r.Int(0) << " has its result";
      const Decoded<Result> result = DecodeResult(r.Blob(2));
      ASSERT_TRUE(result.value);
      // at() throws for an id the test never placed, so an invented order cannot slip through.
      const Placed& p = *by_id.at(static_cast<uint64_t>(r.Int(0)));
      // The result is stored with the attacker, but the loss belongs to the victim's board.
      lost[static_cast<std::size_t>(TestLeague::IndexOf(p.node))] += result.value->cashLost;
      // The attacker's two lines, while still there (nobody leaves here).
      messages[static_cast<std::size_t>(i)] += 2;
      // Only a scandal leaves lines with the victim; for other outcomes just the attacker is told.
      if (result.value->outcome == Outcome::kScandal) {
        messages[static_cast<std::size_t>(TestLeague::IndexOf(p.node))] += 2;
      }
    }
    Statement e(board->db(), "SELECT kind, body FROM effects WHERE kind = 1");
    std::set<uint64_t> applied;
    while (e.Step()) {
      const Decoded<Order> o = DecodeOrder(e.Blob(1));
      ASSERT_TRUE(o.value);
      // insert() reports false for an id already seen, which is how an order applied twice shows
      // up.
      EXPECT_TRUE(applied.insert(o.value->id).second) << "order " << o.value->id << " twice";
      // The receiving board posts one line for a spy order and two for a letter.
      if (o.value->kind == OrderKind::kSpy) messages[static_cast<std::size_t>(i)] += 1;
      if (o.value->kind == OrderKind::kLetter) messages[static_cast<std::size_t>(i)] += 2;
    }
    int64_t expected = 0;
    for (const Placed& p : placed) expected += TestLeague::IndexOf(p.node) == i ? 1 : 0;
    EXPECT_EQ(static_cast<int64_t>(applied.size()), expected) << "board " << i + 1;
    // No effect of any kind may still be waiting to be settled, not only those of orders.
    Statement open(board->db(), "SELECT count(*) FROM effects WHERE settled_at IS NULL");
    ASSERT_TRUE(open.Step());
    EXPECT_EQ(open.Int(0), 0);
  }
  // Needs its own loop: one board's losses and messages come from the rows of others, so the sums
  // are complete only after the loop above has passed every board.
  for (int i = 0; i < boards; ++i) {
    const GameState game = league.Game(i);
    double cash = 0;
    int posted = 0;
    for (int k = 1; k <= kPlayers; ++k) cash += game.roster.At(k).cash.Value();
    // A message slot with recipient 0 is empty and not counted.
    for (const MessageRecord& m : game.board.slots) posted += m.recipient != 0 ? 1 : 0;
    // Takes the three starting sums, less the fees of orders sent and the losses from orders
    // received. Cash paid twice, taken twice or credited anywhere would break the balance.
    EXPECT_DOUBLE_EQ(cash, kPlayers * kCash - fees[static_cast<std::size_t>(i)] -
                               lost[static_cast<std::size_t>(i)])
        << "board " << i + 1 << ": no cash from nowhere";
    EXPECT_EQ(posted, messages[static_cast<std::size_t>(i)]) << "board " << i + 1;
  }
  std::cout << "[ simulation ] " << boards << " boards with games, " << c.rounds
            << " lossy rounds, seed " << c.seed << ": " << placed.size() << " orders (" << sabotages
            << " sabotages), " << crashes << " settlings killed; quiet after " << rounds_to_quiet
            << " more rounds\n";
}

// The crash chance is the last number of each case; lossy rounds and boards are fewer than above,
// since every round also settles real games.
INSTANTIATE_TEST_SUITE_P(Sizes, PlaySimulation,
                         ::testing::Values(PlayCase{2, 12, 3, 0.3, 0.2, 0.05},
                                           PlayCase{4, 10, 11, 0.2, 0.2, 0.08}),
                         [](const ::testing::TestParamInfo<PlayCase>& param_info) {
                           return std::to_string(param_info.param.members + 1) + "Boards_Seed" +
                                  std::to_string(param_info.param.seed);
                         });

}  // namespace
}  // namespace pewq::league
