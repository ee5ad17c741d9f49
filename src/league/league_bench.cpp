// What a league costs a board: toss of 1,000 packets waiting in the
// inbound, and scan on a league of 50 boards, through the same code as the
// pewleague command (SQLite on the disk, real files, real signatures).
#include <benchmark/benchmark.h>

#include <fstream>
#include <map>
#include <sstream>

#include "league/cli.h"
#include "league/league_testing.h"
#include "state/store.h"

namespace pewq::league {
namespace {

using testing::TestLeague;

class BenchDir {
 public:
  BenchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pewq-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = pattern;
  }
  ~BenchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  BenchDir(const BenchDir&) = delete;
  BenchDir& operator=(const BenchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A full roster whose cash depends on round, so every round's standings differ.
GameState FullGame(int round) {
  GameState game;
  for (int k = 1; k <= kMaxPlayers; ++k) {
    PlayerRecord& p = game.roster.At(k);
    p.realName = "CALLER " + std::to_string(k);
    p.handle = "Preacher " + std::to_string(k);
    p.street = static_cast<int16_t>(k);
    p.churchStreet = static_cast<int16_t>(k);
    p.members = static_cast<int16_t>(10 * k);
    p.cash = Real48::FromDouble(1000.0 * k + round);
  }
  game.absence.purgeAfterDays = 30;
  return game;
}

void WriteGame(const std::filesystem::path& dir, const GameState& game) {
  const StateStatus s = GameStore(dir).Commit([&](Transaction& t) {
    t.state() = game;
    t.RewriteAll();
    return Decision::kWrite;
  });
  if (!s.ok) throw std::runtime_error(s.Describe());
}

int RunCommand(const std::filesystem::path& dir, const char* command) {
  std::ostringstream out, err;
  const char* argv[] = {"pewleague", "--game", dir.c_str(), command};
  return RunLeague(4, argv, out, err);
}

Standings StandingsOfGame(int round) {
  Standings s;
  const GameState game = FullGame(round);
  for (int k = 1; k <= kMaxPlayers; ++k) {
    const PlayerRecord& r = game.roster.At(k);
    StandingsPlayer p;
    p.slot = static_cast<uint8_t>(k);
    p.handle = r.handle.str();
    p.street = r.street;
    p.churchStreet = r.churchStreet;
    p.members = r.members;
    p.cash = r.cash.Value();
    s.players.push_back(p);
  }
  return s;
}

// The hub tosses 1,000 of a member's packets (full standings of 50
// players each) waiting in its inbound; range(0) = 1 names them in
// reverse order, so all but the last wait for the gap first.
void BM_Toss1000(benchmark::State& state) {
  const bool reversed = state.range(0) == 1;
  for (auto _ : state) {
    state.PauseTiming();
    BenchDir dir;
    TestLeague league(dir.path(), 1);
    WriteGame(league.board(0).dir, FullGame(0));
    for (const Outgoing& o : league.Scan(0, Standings{})) {
      if (o.peer == 2) league.Deliver(1, {o});
    }
    Header h;
    h.league = 77;
    h.gameId = 0xC0FFEE;
    h.origin = 2;
    h.leagueDay = 1;
    h.settings = HashSettings("general", kRulesVersion);
    h.acks = league.Open(1)->ReceivedVector();
    const std::filesystem::path inbound = league.board(0).dir / "inbound";
    for (int k = 1; k <= 1000; ++k) {
      h.sequence = static_cast<uint64_t>(k);
      const std::vector<uint8_t> bytes =
          EncodePacket(h, {EncodeStandings(StandingsOfGame(k))}, league.board(1).key);
      char name[16];
      std::snprintf(name, sizeof name, "%08x.pwl", reversed ? 5000 - k : k);
      std::ofstream(inbound / name, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()),
                 static_cast<std::streamsize>(bytes.size()));
    }
    state.ResumeTiming();
    if (RunCommand(league.board(0).dir, "toss") != 0) state.SkipWithError("toss failed");
    state.PauseTiming();
    if (!std::filesystem::is_empty(inbound)) state.SkipWithError("packets left in the inbound");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_Toss1000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// A league of 50 boards: each member's new standings have reached the hub;
// the hub's scan relays each to the 48 others and acknowledges them (about
// 2,400 copies in 49 flow files).
void BM_HubScan50Boards(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    BenchDir dir;
    TestLeague league(dir.path(), 49);
    WriteGame(league.board(0).dir, FullGame(0));
    const std::vector<Outgoing> welcome = league.Scan(0, Standings{});
    std::map<int, std::vector<Outgoing>> to;
    for (const Outgoing& o : welcome) to[TestLeague::IndexOf(o.peer)].push_back(o);
    for (const auto& [i, packets] : to) league.Deliver(i, packets);
    std::vector<Outgoing> at_hub;
    for (int i = 1; i < league.size(); ++i) {
      for (Outgoing& o : league.Scan(i, StandingsOfGame(i))) at_hub.push_back(std::move(o));
    }
    league.Deliver(0, at_hub);
    state.ResumeTiming();
    if (RunCommand(league.board(0).dir, "scan") != 0) state.SkipWithError("scan failed");
  }
}
BENCHMARK(BM_HubScan50Boards)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// A member of a league of 50 boards scans after a visit changed its game:
// one packet of its 50 players' standings to the hub.
void BM_MemberScan50Boards(benchmark::State& state) {
  BenchDir dir;
  TestLeague league(dir.path(), 49);
  const std::vector<Outgoing> welcome = league.Scan(0, Standings{});
  for (const Outgoing& o : welcome) {
    if (o.peer == 2) league.Deliver(1, {o});
  }
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    WriteGame(league.board(1).dir, FullGame(++round));
    state.ResumeTiming();
    if (RunCommand(league.board(1).dir, "scan") != 0) state.SkipWithError("scan failed");
  }
}
BENCHMARK(BM_MemberScan50Boards)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace pewq::league

int main(int argc, char** argv) {
  if (!pewq::league::InitCrypto()) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
