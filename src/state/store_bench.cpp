// One commit of a typical visit on a full roster and a full board, in a
// game folder on disk (and, for comparison, on tmpfs, where a flush costs
// nothing); and the nightly run.
//   store_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "maint/maint.h"
#include "state/merge.h"
#include "state/store.h"

namespace pewq {
namespace {

namespace fs = std::filesystem;

class Folder {
 public:
  explicit Folder(const fs::path& parent) {
    std::string templ = (parent / "pewq-bench-XXXXXX").string();
    path_ = ::mkdtemp(templ.data()) != nullptr ? fs::path(templ) : fs::path();
  }
  ~Folder() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// 50 players with churches and money, 400 messages.
GameState FullGame() {
  GameState game;
  game.absence.purgeAfterDays = 30;
  for (int k = 1; k <= kMaxPlayers; ++k) {
    PlayerRecord& p = game.roster.At(k);
    p = FreshPlayerRecord(FreshSource::kSetup);
    p.realName = "CALLER NUMBER " + std::to_string(k) + std::string(20, ' ');
    p.handle = "Reverend " + std::to_string(k);
    p.street = p.churchStreet = static_cast<int16_t>(k * 2 - 1);
    p.churchName = "First Church of the Everlasting Offering No. " + std::to_string(k);
    p.members = static_cast<int16_t>(5 * k);
    p.choir = static_cast<int16_t>(k);
    p.cash = Real48::FromDouble(12345.5 * k);
    p.dailyTime = 700;
    game.absence.daysAway[static_cast<std::size_t>(k - 1)] = static_cast<int16_t>(k % 35);
  }
  for (int i = 0; i < kMessageSlots; ++i) {
    PostMessage(game.board, 1 + i % kMaxPlayers,
                "Reverend " + std::to_string(i) + " spied on you.");
  }
  return game;
}

// What a visit of player 1 typically does: reads its messages, runs a
// service, spies and sabotages a rival, leaves news on the board.
GameState TypicalVisit(const GameState& base) {
  GameState mine = base;
  for (MessageRecord& slot : mine.board.slots) {
    if (slot.recipient == 1) slot.recipient = 0;
  }
  PlayerRecord& me = mine.roster.At(1);
  me.dailyTime = 3;
  me.members = static_cast<int16_t>(me.members + 40);
  me.cash = Real48::FromDouble(me.cash.Value() + 18250.75 - 5500);
  me.righteousness = static_cast<int16_t>(me.righteousness - 25);
  me.drinks = 0;
  PlayerRecord& rival = mine.roster.At(17);
  rival.scandals = 5;
  rival.members = static_cast<int16_t>(rival.members - 5);
  rival.cash = Real48::FromDouble(rival.cash.Value() - 5000);
  PostMessage(mine.board, 17, "Reverend 1 spied on you.");
  PostMessage(mine.board, 17, "A hired whore caught you in a hotel room!");
  PostMessage(mine.board, 1, "You woke up with a hangover");
  mine.absence.daysAway[0] = 0;
  return mine;
}

fs::path Parent(int64_t kind) {
  return kind == 0 ? fs::temp_directory_path() : fs::path("/dev/shm");
}

void BM_VisitCommit(benchmark::State& state) {
  Folder folder(Parent(state.range(0)));
  if (folder.path().empty()) {
    state.SkipWithError("no folder");
    return;
  }
  const GameState base = FullGame();
  const GameState mine = TypicalVisit(base);
  GameStore store(folder.path());
  CommitReport report;
  for (auto _ : state) {
    state.PauseTiming();
    if (!SaveGameState(folder.path(), base).ok) state.SkipWithError("save");
    state.ResumeTiming();
    const StateStatus status = store.Commit(
        [&](Transaction& t) {
          (void)MergeVisit(t.state(), base, mine, 1);
          return Decision::kWrite;
        },
        &report);
    if (!status.ok) state.SkipWithError(status.Describe().c_str());
  }
  const double files = static_cast<double>(report.files.size());
  state.counters["files"] = files;
  // One per file, and for a set of several the journal and two folder
  // flushes; a single file needs one folder flush.
  state.counters["fsyncs"] = files > 1 ? files + 3 : files + 1;
  state.SetLabel(state.range(0) == 0 ? "disk" : "tmpfs");
}
BENCHMARK(BM_VisitCommit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Read(benchmark::State& state) {
  Folder folder(Parent(state.range(0)));
  if (!SaveGameState(folder.path(), FullGame()).ok) state.SkipWithError("save");
  GameStore store(folder.path());
  GameState game;
  for (auto _ : state) {
    if (!store.Read(game).ok) state.SkipWithError("read");
  }
  state.SetLabel(state.range(0) == 0 ? "disk" : "tmpfs");
}
BENCHMARK(BM_Read)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_MergeOnly(benchmark::State& state) {
  const GameState base = FullGame();
  const GameState mine = TypicalVisit(base);
  for (auto _ : state) {
    GameState current = base;
    benchmark::DoNotOptimize(MergeVisit(current, base, mine, 1));
  }
}
BENCHMARK(BM_MergeOnly)->Unit(benchmark::kMicrosecond);

void BM_Night(benchmark::State& state) {
  Folder folder(Parent(state.range(0)));
  GameState game = FullGame();
  game.absence.daysAway[4] = game.absence.daysAway[9] = 30;  // two players go
  std::ostringstream err;
  for (auto _ : state) {
    state.PauseTiming();
    if (!SaveGameState(folder.path(), game).ok) state.SkipWithError("save");
    state.ResumeTiming();
    if (RunMaintenance(folder.path(), err) != 0) state.SkipWithError(err.str().c_str());
  }
  state.SetLabel(state.range(0) == 0 ? "disk" : "tmpfs");
}
BENCHMARK(BM_Night)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pewq

BENCHMARK_MAIN();
