// How a full 80x24 screen leaves the console: link writes per screen and the
// cost per byte, with the local side headless or rendering for a terminal.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "doorlayer/door.h"
#include "doorlayer/local_screen.h"
#include "doorlayer/terminal_screen.h"

namespace pewq {
namespace {

// A caller who always has a key ready and whose line takes everything.
class CountingLink : public CallerLink {
 public:
  void Send(std::string_view bytes) override {
    ++sends;
    bytes_sent += bytes.size();
  }
  bool ByteAvailable() override { return true; }
  uint8_t Receive() override { return ' '; }
  bool Carrier() override { return true; }
  void Drain() override {}
  void Discard() override {}
  void Close() override {}
  void ReadAvailable() override {}
  long sends = 0;
  long bytes_sent = 0;
};

class NoClock : public Clock {
 public:
  TimeOfDay Now() override { return {12, 0, 0, 0}; }
  int64_t SteadyMs() override { return 0; }
  int PauseLength(int) override { return 0; }
  void Wait(std::span<pollfd>, int) override {}
};

// The terminal's translation without the terminal.
class RenderingScreen : public HeadlessScreen {
 public:
  void Write(std::string_view text, bool ansi) override {
    filter_.Feed(text, ansi, out_);
    if (out_.size() > 8192) out_.clear();
  }

 private:
  LocalTextFilter filter_;
  std::string out_;
};

template <typename Screen>
void FullScreen(benchmark::State& bench) {
  NoClock clock;
  Screen local;
  auto owned = std::make_unique<CountingLink>();
  CountingLink* link = owned.get();
  Door door(clock, local, std::move(owned));
  DoorState& s = door.State();
  s.localMode = false;
  s.ansiColor = true;
  s.statusOn = false;
  s.pagingOn = false;  // 24 rows: no "<More>" in between
  const std::string line(79, '\xB1');
  long screens = 0;
  for (auto _ : bench) {
    door.DoorClearScreen();
    for (int row = 1; row <= 23; ++row) {
      door.DoorSetColor(row % 16);
      door.DoorWriteLn(line);
    }
    door.DoorWrite(line);
    door.DoorReadKey();  // the screen's key wait flushes it
    ++screens;
  }
  bench.SetBytesProcessed(link->bytes_sent);
  bench.counters["link_writes_per_screen"] =
      static_cast<double>(link->sends) / static_cast<double>(screens);
  bench.counters["bytes_per_screen"] =
      static_cast<double>(link->bytes_sent) / static_cast<double>(screens);
  bench.counters["ns_per_byte"] = benchmark::Counter(
      static_cast<double>(link->bytes_sent),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK_TEMPLATE(FullScreen, HeadlessScreen)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(FullScreen, RenderingScreen)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pewq

BENCHMARK_MAIN();
