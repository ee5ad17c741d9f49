// A rush of callers: 50 processes save their visits at the same moment, in
// a game folder on this disk and on tmpfs, a number of rounds each. Prints
// how long each waited for the game's lock (p50, p99, max), how many
// commits went through per second, and how many gave up.
//   store_burst [rounds] [disk-folder]
// The disk folder defaults to the system's temporary folder.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "state/codec.h"
#include "state/file_set.h"
#include "state/merge.h"
#include "state/store.h"

namespace pewq {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kCallers = 50;

GameState FullGame() {
  GameState game;
  game.absence.purgeAfterDays = 30;
  for (int k = 1; k <= kMaxPlayers; ++k) {
    PlayerRecord& p = game.roster.At(k);
    p = FreshPlayerRecord(FreshSource::kSetup);
    p.realName = "CALLER NUMBER " + std::to_string(k) + std::string(20, ' ');
    p.handle = "Reverend " + std::to_string(k);
    p.churchName = "First Church No. " + std::to_string(k);
    p.members = static_cast<int16_t>(5 * k);
    p.cash = Real48::FromDouble(12345.5 * k);
  }
  for (int i = 0; i < kMessageSlots; ++i) {
    PostMessage(game.board, 1 + i % kMaxPlayers, "Reverend " + std::to_string(i) + " spied.");
  }
  return game;
}

// A visit of player k: its messages read, a service run, a rival sabotaged.
GameState Visit(const GameState& base, int k) {
  GameState mine = base;
  for (MessageRecord& slot : mine.board.slots) {
    if (slot.recipient == k) slot.recipient = 0;
  }
  PlayerRecord& me = mine.roster.At(k);
  me.members = static_cast<int16_t>(me.members + 40);
  me.cash = Real48::FromDouble(me.cash.Value() + 1000);
  const int rival = k % kMaxPlayers + 1;
  mine.roster.At(rival).scandals = static_cast<int16_t>(mine.roster.At(rival).scandals + 1);
  PostMessage(mine.board, rival, "A hired whore caught you in a hotel room!");
  return mine;
}

struct Result {
  int64_t waitMicros = 0;
  int64_t doneMicros = 0;  // since the start signal
  bool saved = false;
};

// One round: kCallers children wait on a pipe, then all save at once.
bool Round(const fs::path& dir, std::vector<Result>& results, int64_t& roundMicros) {
  const GameState base = FullGame();
  {
    GameStore store(dir);
    if (!store
             .Commit([&](Transaction& t) {
               t.state() = base;
               t.RewriteAll();
               return Decision::kWrite;
             })
             .ok) {
      return false;
    }
  }
  int start[2], report[2];
  if (::pipe(start) != 0 || ::pipe(report) != 0) return false;
  std::vector<pid_t> children;
  for (int k = 1; k <= kCallers; ++k) {
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(start[1]);
      ::close(report[0]);
      const GameState mine = Visit(base, k);
      char go = 0;
      (void)!::read(start[0], &go, 1);  // returns when the parent closes its end
      const auto began = Clock::now();
      Result r;
      GameStore store(dir);
      const StateStatus s = store.Commit(
          [&](Transaction& t) {
            r.waitMicros =
                std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - began).count();
            (void)MergeVisit(t.state(), base, mine, k);
            return Decision::kWrite;
          },
          nullptr, LockWait::kUnattended);
      r.saved = s.ok;
      if (!s.ok) std::fprintf(stderr, "caller %d: %s\n", k, s.Describe().c_str());
      r.doneMicros =
          std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - began).count();
      (void)!::write(report[1], &r, sizeof r);
      ::_exit(0);
    }
    children.push_back(child);
  }
  ::close(start[0]);
  ::close(report[1]);
  ::usleep(200000);  // every child is waiting on the pipe
  ::close(start[1]);
  Result r;
  int64_t last = 0;
  while (::read(report[0], &r, sizeof r) == static_cast<ssize_t>(sizeof r)) {
    results.push_back(r);
    last = std::max(last, r.doneMicros);
  }
  ::close(report[0]);
  for (pid_t child : children) ::waitpid(child, nullptr, 0);
  roundMicros += last;
  return true;
}

int64_t Percentile(std::vector<int64_t> sorted, double p) {
  if (sorted.empty()) return 0;
  const auto i = static_cast<std::size_t>(std::lround(p * static_cast<double>(sorted.size() - 1)));
  return sorted[std::min(i, sorted.size() - 1)];
}

int Run(const char* label, const fs::path& parent, int rounds) {
  std::string templ = (parent / "pewq-burst-XXXXXX").string();
  if (::mkdtemp(templ.data()) == nullptr) {
    std::perror(templ.c_str());
    return 1;
  }
  const fs::path dir(templ);
  std::vector<Result> results;
  int64_t total = 0;
  for (int i = 0; i < rounds; ++i) {
    if (!Round(dir, results, total)) {
      std::fprintf(stderr, "%s: round %d failed\n", label, i);
      break;
    }
  }
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  std::vector<int64_t> waits;
  int given_up = 0;
  for (const Result& r : results) {
    waits.push_back(r.waitMicros);
    if (!r.saved) ++given_up;
  }
  std::sort(waits.begin(), waits.end());
  const double seconds = static_cast<double>(total) / 1e6;
  std::printf(
      "%-6s %3d rounds of %d saves: lock wait p50 %7.1f ms  p99 %7.1f ms  max %7.1f ms;"
      "  %6.1f commits/s;  %d given up\n",
      label, rounds, kCallers, static_cast<double>(Percentile(waits, 0.5)) / 1000,
      static_cast<double>(Percentile(waits, 0.99)) / 1000,
      static_cast<double>(waits.empty() ? 0 : waits.back()) / 1000,
      seconds > 0
          ? static_cast<double>(results.size() - static_cast<std::size_t>(given_up)) / seconds
          : 0.0,
      given_up);
  return given_up == 0 ? 0 : 1;
}

}  // namespace
}  // namespace pewq

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 10;
  const std::filesystem::path disk =
      argc > 2 ? std::filesystem::path(argv[2]) : std::filesystem::temp_directory_path();
  int failed = pewq::Run("disk", disk, rounds);
  failed |= pewq::Run("tmpfs", "/dev/shm", rounds);
  return failed;
}
