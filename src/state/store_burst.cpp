// A rush of callers: 50 processes, each a visit under way (its presence
// held), save their visits at the same moment, in a game folder on this
// disk and on tmpfs, a number of rounds each. Two ways, round by round in
// turn so that both see the same machine:
//   group  the door's save (GameStore::SaveVisit): a save file each, and
//          whoever holds the lock applies every one waiting in one commit
//   each   every save from memory in its own commit, as the door saved
//          before (and still does where the folder takes no save file)
// Prints, for each, how long the saves waited for the game's lock and until
// they were done (p50, p99, max), commits and saves per second, and how
// many gave up.
//   store_burst [rounds] [disk-folder] [group|each|both]
// The disk folder defaults to the system's temporary folder; both is the
// default.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "state/bench_game.h"
#include "state/codec.h"
#include "state/merge.h"
#include "state/store.h"

namespace pewq {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kCallers = 50;

// A visit of player k: its messages read, a service run, a rival sabotaged.
VisitSave Visit(const GameState& base, int k) {
  VisitSave save;
  save.playerNo = k;
  save.base = base;
  GameState& mine = save.mine;
  mine = base;
  for (MessageRecord& slot : mine.board.slots) {
    if (slot.recipient == k) slot.recipient = 0;
  }
  PlayerRecord& me = mine.roster.At(k);
  me.members = static_cast<int16_t>(me.members + 40);
  me.cash = Real48::FromDouble(me.cash.Value() + 1000);
  const int rival = k % kMaxPlayers + 1;
  mine.roster.At(rival).scandals = static_cast<int16_t>(mine.roster.At(rival).scandals + 1);
  PostMessage(mine.board, rival, "A hired whore caught you in a hotel room!");
  return save;
}

enum class Mode { kGroup, kEach };

struct Result {
  int64_t waitMicros = 0;  // until the lock was taken
  int64_t doneMicros = 0;  // until the save was on the disk, since the start signal
  bool saved = false;
  bool committed = false;  // its own commit wrote the set that held it
};

int64_t Micros(Clock::duration d) {
  return std::chrono::duration_cast<std::chrono::microseconds>(d).count();
}

Result Save(const fs::path& dir, const VisitSave& save, Mode mode, int pipe_in) {
  GameStore store(dir, {kCommitLockWait, nullptr, kUnattendedLockWait, mode == Mode::kGroup});
  VisitInfo info;
  info.node = save.playerNo;
  info.slot = save.playerNo;
  info.realName = save.base.roster.At(save.playerNo).realName;
  std::unique_ptr<Presence> presence;
  Result r;
  if (!store.EnterVisit(info, presence).ok) return r;
  char go = 0;
  (void)!::read(pipe_in, &go, 1);  // returns when the parent closes its end
  const auto began = Clock::now();
  SaveOutcome outcome;
  const StateStatus s = store.SaveVisit(save, outcome);
  r.waitMicros = Micros(outcome.lockWait);
  r.committed = !outcome.byAnother;
  r.saved = s.ok;
  if (!s.ok) std::fprintf(stderr, "caller %d: %s\n", save.playerNo, s.Describe().c_str());
  r.doneMicros = Micros(Clock::now() - began);
  return r;
}

struct Totals {
  std::vector<Result> results;
  int64_t micros = 0;  // the rounds' lengths, start signal to the last save done
};

// One round: kCallers children wait on a pipe, then all save at once.
bool Round(const fs::path& dir, Mode mode, Totals& totals) {
  const GameState base = bench::FullGame();
  if (!GameStore(dir)
           .Commit([&](Transaction& t) {
             t.state() = base;
             t.RewriteAll();
             return Decision::kWrite;
           })
           .ok) {
    return false;
  }
  int start[2], report[2];
  if (::pipe(start) != 0 || ::pipe(report) != 0) return false;
  std::vector<pid_t> children;
  for (int k = 1; k <= kCallers; ++k) {
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(start[1]);
      ::close(report[0]);
      const Result r = Save(dir, Visit(base, k), mode, start[0]);
      (void)!::write(report[1], &r, sizeof r);
      ::_exit(0);
    }
    children.push_back(child);
  }
  ::close(start[0]);
  ::close(report[1]);
  ::usleep(300000);  // every child is in its visit, waiting on the pipe
  ::close(start[1]);
  Result r;
  int64_t last = 0;
  while (::read(report[0], &r, sizeof r) == static_cast<ssize_t>(sizeof r)) {
    totals.results.push_back(r);
    last = std::max(last, r.doneMicros);
  }
  ::close(report[0]);
  for (pid_t child : children) ::waitpid(child, nullptr, 0);
  totals.micros += last;
  return true;
}

double Percentile(std::vector<int64_t> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto i = static_cast<std::size_t>(std::lround(p * static_cast<double>(values.size() - 1)));
  return static_cast<double>(values[std::min(i, values.size() - 1)]) / 1e6;
}

// Returns the number of saves given up.
int Print(const char* where, const char* how, int rounds, const Totals& t) {
  std::vector<int64_t> waits, done;
  int given_up = 0, commits = 0, saves = 0;
  for (const Result& r : t.results) {
    waits.push_back(r.waitMicros);
    done.push_back(r.doneMicros);
    if (!r.saved) ++given_up;
    if (r.saved) ++saves;
    if (r.saved && r.committed) ++commits;
  }
  const double seconds = static_cast<double>(t.micros) / 1e6;
  const double per_second = seconds > 0 ? 1 / seconds : 0;
  std::printf(
      "%-5s %-5s %2d x %d saves: lock wait p50 %.3f p99 %.3f max %.3f s; done p50 %.3f p99 %.3f "
      "max %.3f s; %6.1f commits/s %6.1f saves/s; %d given up\n",
      where, how, rounds, kCallers, Percentile(waits, 0.5), Percentile(waits, 0.99),
      Percentile(waits, 1), Percentile(done, 0.5), Percentile(done, 0.99), Percentile(done, 1),
      commits * per_second, saves * per_second, given_up);
  return given_up;
}

int Run(const char* where, const fs::path& parent, int rounds, bool group, bool each) {
  const bench::Folder folder(parent);
  if (folder.path().empty()) {
    std::perror(parent.c_str());
    return 1;
  }
  const fs::path& dir = folder.path();
  Totals grouped, one_by_one;
  bool failed = false;
  for (int i = 0; i < rounds && !failed; ++i) {
    failed = (group && !Round(dir, Mode::kGroup, grouped)) ||
             (each && !Round(dir, Mode::kEach, one_by_one));
    if (failed) std::fprintf(stderr, "%s: round %d failed\n", where, i);
  }
  int given_up = 0;
  if (group) given_up += Print(where, "group", rounds, grouped);
  if (each) given_up += Print(where, "each", rounds, one_by_one);
  return failed || given_up != 0 ? 1 : 0;
}

}  // namespace
}  // namespace pewq

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 10;
  const std::filesystem::path disk =
      argc > 2 ? std::filesystem::path(argv[2]) : std::filesystem::temp_directory_path();
  const char* mode = argc > 3 ? argv[3] : "both";
  const bool group = std::strcmp(mode, "each") != 0;
  const bool each = std::strcmp(mode, "group") != 0;
  int failed = pewq::Run("disk", disk, rounds, group, each);
  failed |= pewq::Run("tmpfs", "/dev/shm", rounds, group, each);
  return failed;
}
