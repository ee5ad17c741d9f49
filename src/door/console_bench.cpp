// What a screen costs as it leaves the console: the CPU of showing each
// screen file of the game to a caller who then presses a key, and of a full
// 80x24 screen written line by line; the system calls per screen (writes to
// the caller and the terminal, polls, reads), with the local side headless
// or rendering for the sysop's terminal, and for a caller in code page 437
// or in UTF-8.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "door/bench_doubles.h"
#include "door/charset.h"
#include "door/door.h"

namespace pewq {
namespace {

using bench::AnsweringClock;
using bench::AnsweringLink;
using bench::CountingScreen;
using bench::SyscallCount;

// A door talking to an answering caller, as DoorOpen leaves it.
template <bool kRender, bool kUtf8 = false>
struct Console {
  Console()
      : clock(count, *link_owned), screen(count), door(clock, screen, Line(std::move(link_owned))) {
    door.Config().statusOn = true;
    DoorCaller& caller = door.Caller();
    caller.localMode = false;
    caller.ansiColor = true;
    caller.userFirstName = "BENCH";
    caller.userLastName = "CALLER";
  }
  static std::unique_ptr<CallerLink> Line(std::unique_ptr<AnsweringLink> link) {
    if (!kUtf8) return link;
    return std::make_unique<CharsetLink>(std::move(link), true);
  }
  SyscallCount count;
  std::unique_ptr<AnsweringLink> link_owned = std::make_unique<AnsweringLink>(count);
  AnsweringLink& link = *link_owned;
  AnsweringClock clock;
  CountingScreen<kRender> screen;
  Door door;
};

template <typename Console>
void Report(benchmark::State& bench, const Console& console, long screens) {
  const auto per_screen = [screens](double n) { return n / static_cast<double>(screens); };
  bench.SetBytesProcessed(console.link.bytes_sent);
  bench.counters["bytes_per_screen"] = per_screen(static_cast<double>(console.link.bytes_sent));
  bench.counters["syscalls_per_screen"] = per_screen(static_cast<double>(console.count.Total()));
  bench.counters["writes_per_screen"] = per_screen(static_cast<double>(console.count.writes));
  bench.counters["polls_per_screen"] = per_screen(static_cast<double>(console.count.polls));
}

// One screen file, as the game shows one: clear, the file, a key.
template <bool kRender>
void ShowScreenFile(benchmark::State& bench, const std::string& path) {
  Console<kRender> console;
  long screens = 0;
  for (auto _ : bench) {
    console.door.Output().DoorClearScreen();
    console.door.Files().DoorShowFile(path);
    console.door.Input().DoorReadKey();
    ++screens;
  }
  Report(bench, console, screens);
}

// A full screen written line by line in changing colours, then a key.
template <bool kRender, bool kUtf8>
void FullScreen(benchmark::State& bench) {
  Console<kRender, kUtf8> console;
  console.door.Files().SetPaging(false);  // 24 rows: no "<More>" in between
  const std::string line(79, '\xB1');
  long screens = 0;
  for (auto _ : bench) {
    console.door.Output().DoorClearScreen();
    for (int row = 1; row <= 23; ++row) {
      console.door.Output().DoorSetColor(row % 16);
      console.door.Output().DoorWriteLn(line);
    }
    console.door.Output().DoorWrite(line);
    console.door.Input().DoorReadKey();
    ++screens;
  }
  Report(bench, console, screens);
}

BENCHMARK_TEMPLATE(FullScreen, false, false)
    ->Name("FullScreen/headless")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(FullScreen, true, false)
    ->Name("FullScreen/rendering")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(FullScreen, false, true)
    ->Name("FullScreen/headless/utf8")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(FullScreen, true, true)
    ->Name("FullScreen/rendering/utf8")
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pewq

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  std::vector<fs::path> screens;
  for (const fs::directory_entry& entry :
       fs::directory_iterator(fs::path(PEWQ_SOURCE_DIR) / "data")) {
    if (entry.path().extension() == ".ans") screens.push_back(entry.path());
  }
  std::sort(screens.begin(), screens.end());
  for (const fs::path& path : screens) {
    const std::string name = path.filename().string();
    benchmark::RegisterBenchmark(("ShowScreenFile/headless/" + name).c_str(),
                                 pewq::ShowScreenFile<false>, path.string())
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("ShowScreenFile/rendering/" + name).c_str(),
                                 pewq::ShowScreenFile<true>, path.string())
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
