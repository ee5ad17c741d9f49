// The nightly run on a full roster and a full board, two players purged,
// in a game folder on disk and on tmpfs.
//   maint_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <sstream>

#include "maint/maint.h"
#include "state/bench_game.h"

namespace pewq {
namespace {

using bench::Folder;
using bench::FullGame;
using bench::Parent;

void BM_Night(benchmark::State& state) {
  Folder folder(Parent(state.range(0)));
  GameState game = FullGame();
  game.absence.daysAway[4] = game.absence.daysAway[9] = 30;  // two players go
  std::ostringstream err;
  for (auto _ : state) {
    state.PauseTiming();
    if (!bench::SaveGame(folder.path(), game).ok) state.SkipWithError("save");
    state.ResumeTiming();
    if (RunMaintenance(folder.path(), err) != 0) state.SkipWithError(err.str().c_str());
  }
  state.SetLabel(state.range(0) == 0 ? "disk" : "tmpfs");
}
BENCHMARK(BM_Night)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pewq

BENCHMARK_MAIN();
