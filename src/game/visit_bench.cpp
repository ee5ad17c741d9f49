// A whole visit of about 2,000 keys, from the title to the goodbye, by a
// caller who answers every screen: the CPU it costs and the system calls it
// would make, with the sysop's screen headless or rendering. The game
// folder is made anew for every visit, outside the timing.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "door/bench_doubles.h"
#include "door/door.h"
#include "game/game.h"
#include "game/random.h"
#include "state/bench_game.h"
#include "state/state_files.h"

namespace pewq {
namespace {

namespace fs = std::filesystem;
using bench::AnsweringClock;
using bench::AnsweringLink;
using bench::CountingScreen;
using bench::SyscallCount;

// Title, no instructions, a handle, the messages; then rounds of the
// statistics, a move with a typed street number and ten mistyped menu
// keys, each bringing the street menu again; the closing screen.
std::string VisitKeys() {
  std::string keys = " nBrother Bench\r ";
  while (keys.size() < 1990) keys += "b c12\rqqqqqqqqqq";
  return keys + "x ";
}

void FreshGame(const fs::path& dir) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  GameState fresh;
  for (PlayerRecord& p : fresh.roster.players) p = FreshPlayerRecord(FreshSource::kSetup);
  fresh.absence.purgeAfterDays = 30;
  if (!bench::SaveGame(dir, fresh).ok) std::abort();
  for (const char* screen : {"pqintro.ans"})
    fs::copy_file(fs::path(PEWQ_SOURCE_DIR) / "data" / screen, dir / screen);
}

template <bool kRender>
void Visit(benchmark::State& bench) {
  std::string pattern = (fs::temp_directory_path() / "pewq-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  const fs::path dir = pattern;
  const std::string keys = VisitKeys();
  SyscallCount total;
  long visits = 0;
  long screens = 0;
  for (auto _ : bench) {
    bench.PauseTiming();
    FreshGame(dir);
    SyscallCount count;
    auto owned = std::make_unique<AnsweringLink>(count, false);
    AnsweringLink& link = *owned;
    link.Type(keys);
    AnsweringClock clock(count, link);
    CountingScreen<kRender> screen(count);
    Door door(clock, screen, std::move(owned));
    door.Config().statusOn = true;
    door.Config().bbsName = "The Bench BBS";
    door.Caller().localMode = false;
    door.Caller().userFirstName = "BENCH";
    door.Caller().userLastName = "CALLER";
    TurboRandom random(clock, 1);
    Game game(door, random, Edition::kGeneral, dir);
    bench.ResumeTiming();

    try {
      RunDoor(game);
    } catch (const DoorEnded& ended) {
      if (ended.reason != DoorEndReason::kClosed)
        bench.SkipWithError("the visit did not end at the goodbye");
    }

    bench.PauseTiming();
    total.writes += count.writes;
    total.reads += count.reads;
    total.polls += count.polls;
    screens += count.reads;  // one answered screen per key read
    ++visits;
    bench.ResumeTiming();
  }
  fs::remove_all(dir);
  const auto per = [](long n, long d) { return static_cast<double>(n) / static_cast<double>(d); };
  bench.counters["keys"] = static_cast<double>(keys.size());
  bench.counters["syscalls_per_visit"] = per(total.Total(), visits);
  bench.counters["syscalls_per_key"] = per(total.Total(), screens);
  bench.counters["writes_per_key"] = per(total.writes, screens);
}

BENCHMARK_TEMPLATE(Visit, false)->Name("Visit2000Keys/headless")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(Visit, true)->Name("Visit2000Keys/rendering")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pewq

BENCHMARK_MAIN();
