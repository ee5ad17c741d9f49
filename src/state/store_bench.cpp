// One commit of a typical visit on a full roster and a full board, in a
// game folder on disk (and, for comparison, on tmpfs, where a flush costs
// nothing); a snapshot; the merge alone. The night's benchmark is pewmaint's
// (src/maint/maint_bench.cpp).
//   store_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <string>

#include "state/bench_game.h"
#include "state/merge.h"
#include "state/store.h"

namespace pewq {
namespace {

using bench::Folder;
using bench::FullGame;
using bench::Parent;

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
    if (!bench::SaveGame(folder.path(), base).ok) state.SkipWithError("save");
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
  if (!bench::SaveGame(folder.path(), FullGame()).ok) state.SkipWithError("save");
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

}  // namespace
}  // namespace pewq

BENCHMARK_MAIN();
