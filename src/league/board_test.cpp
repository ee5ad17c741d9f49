/*
 * Runs a small league in one process, handing what one board's scan returns to another board's
 * toss, and checks the outcome in the reports and in the league databases. Board index 0 is the
 * hub, node 1; index i is node i + 1, so For and HeldBy take node numbers while Scan and Deliver
 * take indexes. Each test first calls Welcome, because a member belongs to no game until the hub's
 * welcome reaches it. A scan result that a test does not deliver stands for a packet lost in
 * transit.
 */
#include "league/board.h"

#include <gtest/gtest.h>

#include "league/league_testing.h"
#include "league/table.h"
#include "tests/support/files.h"

namespace pewq::league {
namespace {

using testing::SomeStandings;
using testing::TestLeague;

// The standings board `node` holds in the database of board i.
std::vector<StandingsPlayer> HeldBy(const TestLeague& league, int i, uint16_t node) {
  LeagueTable table;
  std::string error;
  // EXPECT rather than ASSERT, since googletest allows ASSERT only in functions returning void.
  // After a failed read the list may simply be empty, so a test expecting no players relies on
  // this check too.
  EXPECT_EQ(ReadLeagueTable(league.board(i).dir, std::nullopt, table, error), TableRead::kRead)
      << error;
  std::vector<StandingsPlayer> players;
  for (const LeaguePlayer& lp : table.players) {
    if (lp.node == node) players.push_back(lp.player);
  }
  return players;
}

// Returns the first column of the first row, or -1 when there is no row, so a query that yields
// nothing cannot pass for a count of 0.
int64_t Count(Board& board, const char* sql) {
  Statement q(board.db(), sql);
  return q.Step() ? q.Int(0) : -1;
}

// Selects by next hop, not by origin: node 2's packet relayed by the hub to node 3 has peer 3 and
// origin 2. The scan's order is kept.
std::vector<Outgoing> For(const std::vector<Outgoing>& packets, uint16_t peer) {
  std::vector<Outgoing> out;
  for (const Outgoing& o : packets) {
    if (o.peer == peer) out.push_back(o);
  }
  return out;
}

class BoardTest : public ::testing::Test {
 protected:
  // The hub's first scan carries the welcomes; each member takes its own.
  void Welcome(TestLeague& league) {
    // One hub scan yields the packets for all members in one list, so it is split by node before
    // delivery. The loop starts at 1 because index 0 is the hub itself.
    const std::vector<Outgoing> out = league.Scan(0, Standings{});
    for (int i = 1; i < league.size(); ++i) league.Deliver(i, For(out, league.board(i).node));
  }

  pewq::testing::TempDir dir_;
};

TEST_F(BoardTest, StandingsTravelThroughTheHubToEveryMember) {
  TestLeague league(dir_.path(), 2);
  Welcome(league);
  ASSERT_TRUE(league.Open(1)->Info().welcomed());
  ASSERT_TRUE(league.Open(2)->Info().welcomed());

  const Standings a = SomeStandings(2, 7, 1234.5);
  const std::vector<Outgoing> from_a = league.Scan(1, a);
  ASSERT_EQ(from_a.size(), 1u);  // the standings; its acknowledgements ride along
  EXPECT_EQ(from_a[0].peer, kHubNode);
  const TossReport at_hub = league.Deliver(0, from_a);
  ASSERT_EQ(at_hub.results.size(), 1u);
  EXPECT_EQ(at_hub.results[0].fate, Fate::kApplied);
  EXPECT_EQ(HeldBy(league, 0, 2), a.players);

  // The hub relays A's packet byte for byte: it cannot sign for A.
  const std::vector<Outgoing> from_hub = league.Scan(0, Standings{});
  const std::vector<Outgoing> to_b = For(from_hub, 3);
  ASSERT_FALSE(to_b.empty());
  bool relayed_unchanged = false;
  // The hub may send packets of its own along with the relay, so the test looks for one match
  // among them instead of expecting each to match.
  for (const Outgoing& o : to_b) relayed_unchanged |= o.origin == 2 && o.bytes == from_a[0].bytes;
  EXPECT_TRUE(relayed_unchanged);
  league.Deliver(2, to_b);
  EXPECT_EQ(HeldBy(league, 2, 2), a.players);
}

TEST_F(BoardTest, EachPacketIsAppliedOnceAndInOrder) {
  TestLeague league(dir_.path(), 1);
  Welcome(league);
  std::vector<Outgoing> packets;
  for (int k = 1; k <= 3; ++k) {
    // A different street each time gives every scan new standings to send, so three scans make
    // sequences 1, 2 and 3. Nothing is delivered in between. Sequence 0 marks a bare
    // acknowledgement, which has no place in the order and is left out.
    for (const Outgoing& o : league.Scan(1, SomeStandings(1, static_cast<int16_t>(k)))) {
      if (o.sequence != 0) packets.push_back(o);
    }
  }
  ASSERT_EQ(packets.size(), 3u);

  // 3 and 2 wait for 1; 1 frees them in order; a second 2 is a duplicate.
  TossReport r = league.Deliver(0, {packets[2], packets[1]});
  EXPECT_EQ(r.results[0].fate, Fate::kHeld);
  EXPECT_EQ(r.results[0].reason, "waiting for sequence 1 of node 2");
  EXPECT_EQ(r.results[1].fate, Fate::kHeld);
  // A held packet is stored but not acted on: the hub must show no players of node 2 until the gap
  // at sequence 1 fills.
  EXPECT_TRUE(HeldBy(league, 0, 2).empty());
  r = league.Deliver(0, {packets[0], packets[1]});
  EXPECT_EQ(r.results[0].fate, Fate::kApplied);
  // Each pair is origin and sequence. The one arrival reports all three packets, its own first and
  // then the held ones it freed.
  EXPECT_EQ(r.results[0].applied, (std::vector<Applied>{{2, 1}, {2, 2}, {2, 3}}));
  EXPECT_EQ(r.results[1].fate, Fate::kAside);
  EXPECT_EQ(r.results[1].reason, "duplicate: sequence 2 of node 2 was applied before");
  EXPECT_EQ(HeldBy(league, 0, 2)[0].street, 3);  // the last one's, not an earlier one's
  auto hub = league.Open(0);
  // The freed packets must leave the held table, and the one aside row is the duplicate 2.
  EXPECT_EQ(Count(*hub, "SELECT count(*) FROM held"), 0);
  EXPECT_EQ(Count(*hub, "SELECT count(*) FROM aside"), 1);
}

TEST_F(BoardTest, ResendsAfterTheSetScansUntilAcknowledged) {
  TestLeague league(dir_.path(), 1, /*resend_after=*/3);
  Welcome(league);
  const Standings a = SomeStandings(1);
  std::vector<Outgoing> first = league.Scan(1, a);
  ASSERT_EQ(first.size(), 1u);  // lost in transit
  // With a resend interval of 3, the first scan sends, the second and third stay silent and the
  // fourth sends again.
  EXPECT_TRUE(league.Scan(1, a).empty());
  EXPECT_TRUE(league.Scan(1, a).empty());
  std::vector<Outgoing> again = league.Scan(1, a);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_TRUE(again[0].resend);
  // A resend is the stored packet, not a newly made one, so its bytes match the first copy. The
  // earlier file name comes with it so that the transport can tell whether that copy is still
  // waiting.
  EXPECT_EQ(again[0].bytes, first[0].bytes);
  EXPECT_EQ(again[0].previousName, first[0].freshName);

  league.Deliver(0, again);
  const std::vector<Outgoing> ack = For(league.Scan(0, Standings{}), 2);
  ASSERT_FALSE(ack.empty());
  league.Deliver(1, ack);
  auto a_board = league.Open(1);
  // The acknowledgement must clear both the queue entry and the stored packet. The five scans that
  // follow outlast the interval of 3, so an entry left behind would show itself as a resend.
  EXPECT_EQ(Count(*a_board, "SELECT count(*) FROM outbox"), 0);
  EXPECT_EQ(Count(*a_board, "SELECT count(*) FROM packets"), 0);
  for (int k = 0; k < 5; ++k) EXPECT_TRUE(league.Scan(1, a).empty());
}

TEST_F(BoardTest, AcknowledgementsSettleAndNeverPingPong) {
  TestLeague league(dir_.path(), 2);
  Welcome(league);
  league.Deliver(0, league.Scan(1, SomeStandings(1)));
  league.Deliver(0, league.Scan(2, SomeStandings(2)));
  // Round after round of everyone scanning and delivering: after a few,
  // nobody has anything to say.
  int quiet_round = -1;
  // Every board offers the same standings each round, so once these have spread only
  // acknowledgements could keep the traffic going. The loop ends at the first round in which
  // nobody sends, or gives up after eight.
  for (int round = 0; round < 8 && quiet_round < 0; ++round) {
    std::size_t sent = 0;
    for (int i = 0; i < league.size(); ++i) {
      const std::vector<Outgoing> out = league.Scan(i, SomeStandings(i + 1));
      sent += out.size();
      // Delivered at once, one packet at a time, so a board later in the round already answers
      // what an earlier one has just sent.
      for (const Outgoing& o : out) league.Deliver(TestLeague::IndexOf(o.peer), {o});
    }
    if (sent == 0) quiet_round = round;
  }
  EXPECT_GE(quiet_round, 0) << "the boards kept sending each other acknowledgements";
  // Board index i sent SomeStandings(i + 1) last.
  EXPECT_EQ(HeldBy(league, 1, 3), SomeStandings(3).players);
  EXPECT_EQ(HeldBy(league, 2, 2), SomeStandings(2).players);
  EXPECT_EQ(HeldBy(league, 2, 1), SomeStandings(1).players);
}

TEST_F(BoardTest, AResendMeetsAFreshAcknowledgement) {
  // An interval of 1 makes the very next scan a resend, so no silent scans are needed.
  TestLeague league(dir_.path(), 1, /*resend_after=*/1);
  Welcome(league);
  const Standings a = SomeStandings(1);
  league.Deliver(0, league.Scan(1, a));
  // The hub's acknowledgement is lost; A sends again; the hub answers the
  // duplicate with a new acknowledgement.
  (void)league.Scan(0, Standings{});
  const std::vector<Outgoing> resent = league.Scan(1, a);
  ASSERT_EQ(resent.size(), 1u);
  // Set aside as a duplicate, yet the hub must still answer it. Without a new acknowledgement A
  // would go on resending a packet the hub already has.
  EXPECT_EQ(league.Deliver(0, resent).results[0].fate, Fate::kAside);
  const std::vector<Outgoing> ack = For(league.Scan(0, Standings{}), 2);
  ASSERT_EQ(ack.size(), 1u);
  // Sequence 0 shows that the hub answered with an acknowledgement alone and used up no sequence
  // number of its own.
  EXPECT_EQ(ack[0].sequence, 0u);
  league.Deliver(1, ack);
  EXPECT_TRUE(league.Scan(1, a).empty());
}

TEST_F(BoardTest, SetsAsideWhatIsNotForItOrNotSigned) {
  TestLeague league(dir_.path(), 1);
  Welcome(league);
  const SecretKey& a_key = league.board(1).key;
  // Builds node 2's packet 1 and lets the case alter one thing in it. The change is made before
  // EncodePacket signs, so the signature covers it and the refusal comes from the altered part,
  // not from a bad signature.
  auto packet = [&](auto change, const SecretKey& key) {
    Header h;
    h.league = 77;
    h.gameId = 0xC0FFEE;
    h.origin = 2;
    h.sequence = 1;
    h.leagueDay = 1;
    h.settings = HashSettings("general", kRulesVersion);
    std::vector<Record> records = {EncodeStandings(SomeStandings(1))};
    change(h, records);
    return EncodePacket(h, records, key);
  };
  const SecretKey stranger = NewSecretKey();
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* reason;
  };
  std::vector<uint8_t> truncated = packet([](Header&, auto&) {}, a_key);
  // Cut after encoding, unlike the other cases, because the damage must be in the finished bytes.
  truncated.resize(truncated.size() - 10);
  const Case cases[] = {
      {"another league", packet([](Header& h, auto&) { h.league = 78; }, a_key),
       "another league (78, this board is in 77)"},
      {"a stale game", packet([](Header& h, auto&) { h.gameId = 0xBAD; }, a_key), "stale game id"},
      {"the wrong key", packet([](Header&, auto&) {}, stranger),
       "bad signature: not signed by node 2's key"},
      {"an unknown node", packet([](Header& h, auto&) { h.origin = 9; }, a_key), "unknown node 9"},
      {"other settings",
       packet([](Header& h, auto&) { h.settings = HashSettings("adult", kRulesVersion); }, a_key),
       "settings differ"},
      {"truncated", truncated, "damaged: "},
      {"a hub-only record",
       packet(
           [](Header&, std::vector<Record>& r) {
             // Added behind a good standings record: one record that cannot be accepted refuses
             // the whole packet.
             r.push_back(EncodeSettings({"x", "general", 1}));
           },
           a_key),
       "only the hub sends a settings record"},
      {"a record of a type this version lacks",
       packet(
           [](Header&, std::vector<Record>& r) {
             r.push_back({40, 1, {1, 2, 3}});
           },
           a_key),
       "needs a newer pewleague: record type 40 version 1"},
      {"a record of a later version",
       packet(
           [](Header&, std::vector<Record>& r) {
             r.push_back({16, 2, {1, 2, 3}});
           },
           a_key),
       "needs a newer pewleague: order version 2"},
      {"a member's winner record",
       packet(
           [](Header&, std::vector<Record>& r) {
             r.push_back({19, 1, EncodeWinner({2, 1, "Me", "Board 2", 1})});
           },
           a_key),
       "only the hub sends a winner record"},
      {"a damaged order",
       packet(
           [](Header&, std::vector<Record>& r) {
             // The same record type as the case above but at version 1, so it gets past the
             // version check and fails on its three-byte body.
             r.push_back({16, 1, {1, 2, 3}});
           },
           a_key),
       "damaged order record: "},
  };
  for (const Case& c : cases) {
    const TossReport r = league.Open(0)->Toss({{c.name, c.bytes}}, league.Next());
    // Refusing a packet is a recorded outcome, not a failed toss, so the report is still ok.
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.results[0].fate, Fate::kAside) << c.name;
    EXPECT_NE(r.results[0].reason.find(c.reason), std::string::npos)
        << c.name << ": " << r.results[0].reason;
  }
  // None of them moved A's sequence: its real packet 1 is applied.
  auto hub = league.Open(0);
  // A refused packet must leave no trace in the received table. If one had counted as sequence 1,
  // the real packet 1 below would be set aside as a duplicate.
  EXPECT_EQ(Count(*hub, "SELECT count(*) FROM received WHERE origin = 2"), 0);
  EXPECT_EQ(Count(*hub, "SELECT count(*) FROM aside"), static_cast<int64_t>(std::size(cases)));
  const TossReport real = league.Deliver(0, league.Scan(1, SomeStandings(1)));
  EXPECT_EQ(real.results[0].fate, Fate::kApplied);
}

TEST_F(BoardTest, TheHubStartsANewLeagueDayWhenItsDateChanges) {
  TestLeague league(dir_.path(), 1);
  Welcome(league);
  EXPECT_EQ(league.Open(0)->Info().leagueDay, 1u);
  (void)league.Scan(0, Standings{}, {1, "2025-03-14"});
  EXPECT_EQ(league.Open(0)->Info().leagueDay, 1u);
  // This scan moves the hub from day 1 to day 2. Its packets are kept back so that the member can
  // be checked before and after they arrive.
  const std::vector<Outgoing> out = league.Scan(0, SomeStandings(1), {2, "2025-03-15"});
  EXPECT_EQ(league.Open(0)->Info().leagueDay, 2u);
  (void)league.Scan(0, Standings{}, {3, "2025-03-15"});
  EXPECT_EQ(league.Open(0)->Info().leagueDay, 2u);
  // A member's own date changes nothing; the hub's packets tell it the day.
  (void)league.Scan(1, Standings{}, {4, "2025-03-20"});
  EXPECT_EQ(league.Open(1)->Info().leagueDay, 1u);
  league.Deliver(1, For(out, 2));
  EXPECT_EQ(league.Open(1)->Info().leagueDay, 2u);
}

TEST_F(BoardTest, ALaterMemberStartsFromNowAndGetsEveryonesStandings) {
  TestLeague league(dir_.path(), 2);
  Welcome(league);
  // Board 3 is removed and comes back as a new board while A and the hub
  // have traffic behind them.
  for (int k = 0; k < 3; ++k)
    league.Deliver(0, league.Scan(1, SomeStandings(1, static_cast<int16_t>(k + 1))));
  league.Deliver(1, For(league.Scan(0, SomeStandings(2)), 2));
  ASSERT_TRUE(league.Open(0)->RemoveNode(3, league.board(0).key, league.Next()).empty());
  EXPECT_TRUE(HeldBy(league, 0, 3).empty());

  // Deleting the database makes node 3 forget its game and sequences, while its number and key
  // stay the same.
  std::filesystem::remove(league.board(2).db);
  // gameId is left at 0, so the new board counts as not yet welcomed and has to get the game from
  // the hub.
  LeagueSetup setup;
  setup.league = 77;
  setup.selfNode = 3;
  setup.selfAddress = "77:1/3@pewnet";
  setup.hubAddress = "77:1/1@pewnet";
  setup.hubKey = PublicKeyOf(league.board(0).key);
  setup.selfKey = PublicKeyOf(league.board(2).key);
  ASSERT_EQ(Board::Create(league.board(2).db, setup, league.Next()), "");
  ASSERT_EQ(league.Open(0)->AddNode({3, "77:1/3@pewnet", "Board 3", setup.selfKey},
                                    league.board(0).key, league.Next()),
            "");
  // Everyone talks until quiet: the new board's welcome, then the others
  // send their standings again because the node list has someone new.
  for (int round = 0; round < 6; ++round) {
    for (int i = 0; i < league.size(); ++i) {
      for (const Outgoing& o : league.Scan(i, SomeStandings(i + 1, 9))) {
        league.Deliver(TestLeague::IndexOf(o.peer), {o});
      }
    }
  }
  auto b = league.Open(2);
  EXPECT_EQ(Count(*b, "SELECT count(*) FROM aside"), 0);
  // A has sent three packets before the new board joins, so its next is number 4. A new board that
  // expected number 1 would keep that packet in the held table, waiting for packets it never gets.
  EXPECT_EQ(Count(*b, "SELECT count(*) FROM held"), 0);
  EXPECT_EQ(HeldBy(league, 2, 2), SomeStandings(2, 9).players);
  EXPECT_EQ(HeldBy(league, 2, 1), SomeStandings(1, 9).players);
  EXPECT_EQ(HeldBy(league, 1, 3), SomeStandings(3, 9).players);
}

}  // namespace
}  // namespace pewq::league

namespace pewq::league {
namespace {

// The unnamed namespace reopened above is the same one within this source file, so the fixture and
// helpers are still visible.
TEST_F(BoardTest, ADatabaseOfTheFirstVersionIsBroughtUpToDate) {
  TestLeague league(dir_.path(), 1);
  Welcome(league);
  {
    // What the first version wrote: no table or column of play between boards.
    Sqlite db(league.board(1).db, Sqlite::Mode::kReadWrite, kBusyMs);
    for (const char* table :
         {"games", "sendq", "taken", "orders", "effects", "claims", "winner", "marks", "edits"}) {
      db.Exec((std::string("DROP TABLE ") + table).c_str());
    }
    db.Exec("ALTER TABLE league DROP COLUMN reset_due");
    db.Exec("ALTER TABLE league DROP COLUMN claimed");
    db.Exec("PRAGMA user_version = 1");
    ASSERT_TRUE(db.ok()) << db.error();
  }
  {
    // Must come before the scan below. A read-only board cannot change the tables, so it reports
    // an old database as an error, while the scan opens the file for writing and upgrades it.
    Board looking(league.board(1).db, /*read_only=*/true);
    EXPECT_FALSE(looking.ok());
    EXPECT_NE(looking.error().find("the next scan or toss brings it up to date"),
              std::string::npos);
  }
  // A member's standings go, and what arrives is applied, as before.
  for (const Outgoing& o : league.Scan(1, SomeStandings(2))) league.Deliver(0, {o});
  EXPECT_EQ(HeldBy(league, 0, 2).size(), 2u);
  Board board(league.board(1).db);
  ASSERT_TRUE(board.ok()) << board.error();
  EXPECT_EQ(Count(board, "PRAGMA user_version"), kSchemaVersion);
  // The dropped column is back, with 0 for a row written without it: no reset is due.
  EXPECT_EQ(board.Info().resetDue, 0u);
}

}  // namespace
}  // namespace pewq::league
