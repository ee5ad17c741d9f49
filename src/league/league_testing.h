// For tests and benchmarks: a league of real boards (real SQLite files in a
// folder, real keys and signatures) run in one process, with the transport
// left to the caller: Scan hands out what each board sends, Deliver hands
// packets to a board.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "league/board.h"
#include "league/game_link.h"
#include "league/play.h"
#include "league/table.h"
#include "setup/setup.h"
#include "state/store.h"

namespace pewq::league::testing {

// A temporary folder on tmpfs when there is one: every commit is flushed
// to the disk, and simulations make thousands.
class FastDir {
 public:
  FastDir() {
    std::string pattern =
        std::filesystem::exists("/dev/shm")
            ? std::string("/dev/shm/pewq-sim-XXXXXX")
            : (std::filesystem::temp_directory_path() / "pewq-sim-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = pattern;
  }
  ~FastDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  FastDir(const FastDir&) = delete;
  FastDir& operator=(const FastDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

struct TestBoard {
  std::filesystem::path dir;  // a folder of its own, as a game folder holds the database
  std::filesystem::path db;
  SecretKey key{};
  uint16_t node = 0;
};

class TestLeague {
 public:
  // A hub (index 0, node 1) and members (index i, node i + 1), every member
  // added on the hub. Nothing has been sent yet.
  TestLeague(const std::filesystem::path& dir, int members, int resend_after = 3) {
    if (!InitCrypto()) throw std::runtime_error("libsodium");
    for (int i = 0; i <= members; ++i) {
      TestBoard b;
      b.node = static_cast<uint16_t>(i + 1);
      b.dir = dir / ("board" + std::to_string(b.node));
      std::filesystem::create_directories(b.dir);
      b.db = b.dir / kDatabaseFile;
      b.key = NewSecretKey();
      boards_.push_back(b);
    }
    LeagueSetup setup;
    setup.league = 77;
    setup.name = "Test League";
    setup.hubAddress = "77:1/1@pewnet";
    setup.hubKey = PublicKeyOf(boards_[0].key);
    setup.resendAfter = resend_after;
    for (const TestBoard& b : boards_) {
      setup.selfNode = b.node;
      setup.selfAddress = "77:1/" + std::to_string(b.node) + "@pewnet";
      setup.selfKey = PublicKeyOf(b.key);
      setup.bbs = "Board " + std::to_string(b.node);
      setup.gameId = b.node == kHubNode ? 0xC0FFEE : 0;
      // The mailer's folders and the key file, for the programs' own commands.
      setup.outbound = (b.dir / "outbound").string();
      setup.inbound = (b.dir / "inbound").string();
      std::filesystem::create_directories(setup.outbound);
      std::filesystem::create_directories(setup.inbound);
      std::filesystem::create_directories(b.dir / kSpoolFolder);
      std::filesystem::create_directories(b.dir / kAsideFolder);
      {
        std::ofstream key(b.dir / kKeyFile, std::ios::binary);
        key.write(reinterpret_cast<const char*>(b.key.data()),
                  static_cast<std::streamsize>(b.key.size()));
      }
      std::filesystem::permissions(b.dir / kKeyFile, std::filesystem::perms::owner_read |
                                                         std::filesystem::perms::owner_write);
      Check(Board::Create(b.db, setup, Next()));
    }
    for (std::size_t i = 1; i < boards_.size(); ++i) {
      Board hub(boards_[0].db);
      Check(hub.AddNode({boards_[i].node, "77:1/" + std::to_string(boards_[i].node) + "@pewnet",
                         "Board " + std::to_string(boards_[i].node), PublicKeyOf(boards_[i].key)},
                        boards_[0].key, Next()));
    }
  }

  int size() const { return static_cast<int>(boards_.size()); }
  const TestBoard& board(int i) const { return boards_.at(static_cast<std::size_t>(i)); }
  static int IndexOf(uint16_t node) { return node - 1; }

  std::unique_ptr<Board> Open(int i) const {
    auto b = std::make_unique<Board>(board(i).db);
    if (!b->ok()) throw std::runtime_error(b->error());
    return b;
  }

  // One scan of board i, every packet reported as written.
  std::vector<Outgoing> Scan(int i, const std::optional<Standings>& own, Moment moment = {}) {
    if (moment.today.empty()) moment = Next();
    std::unique_ptr<Board> b = Open(i);
    ScanReport report = b->Scan(own, board(i).key, moment);
    if (!report.ok) throw std::runtime_error(report.error);
    for (const Outgoing& o : report.outgoing) {
      if (!b->Sent(o, o.freshName, moment)) throw std::runtime_error(b->error());
    }
    return std::move(report.outgoing);
  }

  TossReport Deliver(int i, const std::vector<Outgoing>& packets) {
    std::vector<Arrival> arrivals;
    for (const Outgoing& o : packets) arrivals.push_back({o.freshName, o.bytes});
    TossReport report = Open(i)->Toss(arrivals, Next());
    if (!report.ok) throw std::runtime_error(report.error);
    return report;
  }

  Moment Next() { return {++now_, today_}; }
  // The hub's date: a new one starts a league day at its next scan.
  void SetToday(std::string today) { today_ = std::move(today); }

  // ---- Boards with games: each board's folder holds a game too.

  // A new game in every board's folder, with players in slots 1..players
  // ("B<node> P<slot>") holding cash.
  void AddGames(int players, double cash) {
    for (const TestBoard& b : boards_) {
      GameState game = FreshGame(30);
      for (int k = 1; k <= players; ++k) {
        PlayerRecord& p = game.roster.At(k);
        p.realName.Assign("REAL " + std::to_string(b.node) + " " + std::to_string(k));
        p.handle.Assign(Handle(b.node, k));
        p.cash = Real48::FromDouble(cash);
      }
      GameStore store(b.dir);
      const StateStatus s = store.Commit([&](Transaction& t) {
        t.state() = game;
        t.RewriteAll();
        return Decision::kWrite;
      });
      if (!s.ok) throw std::runtime_error(s.Describe());
    }
  }
  static std::string Handle(uint16_t node, int slot) {
    return "B" + std::to_string(node) + " P" + std::to_string(slot);
  }

  GameState Game(int i, StoreOptions options = {}) const {
    GameState state;
    const StateStatus s = GameStore(board(i).dir, options).Read(state);
    if (!s.ok) throw std::runtime_error(s.Describe());
    return state;
  }
  Standings GameStandings(int i) const { return StandingsOf(Game(i)); }

  // What the door does when its caller sends an order: the fee (and for a
  // sabotage 15 minutes) and the order in the box, in one commit.
  StateStatus PlaceOrder(int i, uint16_t node, const Order& order, StoreOptions options = {}) {
    GameStore store(board(i).dir, options);
    return store.Commit([&](Transaction& t) {
      PlayerRecord& a = t.state().roster.At(order.fromSlot);
      if (order.kind == OrderKind::kSabotage) {
        a.cash = Real48::FromDouble(a.cash.Value() - (1000.0 * order.whore + 500));
        a.dailyTime = static_cast<int16_t>(a.dailyTime - 15);
      }
      if (!AddToBox(t, {OutgoingOrder(node, order)}).ok) return Decision::kAbort;
      return Decision::kWrite;
    });
  }

  SettleReport Settle(int i, Dice& dice, const StepHook& step = {}, StoreOptions options = {}) {
    std::unique_ptr<Board> b = Open(i);
    GameStore store(board(i).dir, options);
    return league::Settle(*b, store, dice, Next(), step);
  }

  // A scan with what the board's game holds, after settling it.
  std::vector<Outgoing> ScanGame(int i, Dice& dice) {
    const SettleReport settled = Settle(i, dice);
    if (!settled.ok) throw std::runtime_error(settled.error);
    return Scan(i, GameStandings(i));
  }
  // A toss, then what arrived applied to the game.
  TossReport DeliverGame(int i, const std::vector<Outgoing>& packets, Dice& dice) {
    TossReport report = Deliver(i, packets);
    const SettleReport settled = Settle(i, dice);
    if (!settled.ok) throw std::runtime_error(settled.error);
    return report;
  }
  // Every board scans, and what it sent reaches its next hop, until the
  // league has nothing more to say.
  void Exchange(Dice& dice, int rounds = 4) {
    for (int round = 0; round < rounds; ++round) {
      for (int i = 0; i < size(); ++i) {
        for (const Outgoing& o : ScanGame(i, dice)) DeliverGame(IndexOf(o.peer), {o}, dice);
      }
    }
  }

 private:
  static void Check(const std::string& error) {
    if (!error.empty()) throw std::runtime_error(error);
  }

  std::vector<TestBoard> boards_;
  int64_t now_ = 1741900000;
  std::string today_ = "2025-03-14";
};

// A small table of players for board tests.
inline Standings SomeStandings(int players, int16_t street = 1, double cash = 500) {
  Standings s;
  for (int k = 1; k <= players; ++k) {
    StandingsPlayer p;
    p.slot = static_cast<uint8_t>(k);
    p.handle = "Player " + std::to_string(k);
    p.churchName = "Church " + std::to_string(k);
    p.street = street;
    p.cash = cash;
    s.players.push_back(p);
  }
  return s;
}

}  // namespace pewq::league::testing
