#include <signal.h>

#include <cstdlib>
#include <ctime>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

#include "league/cli.h"
#include "league/packet.h"

namespace {

// PEWQ_COMMIT_STOP_AT=<step> (tests only): stops the program (SIGSTOP) at
// that step of writing the game's files or of recording it in the league,
// so a test can kill it there.
class StopAtStep : public pewq::CommitObserver {
 public:
  explicit StopAtStep(std::string step) : step_(std::move(step)) {}
  void Step(std::string_view step) override {
    if (step == step_) ::raise(SIGSTOP);
  }

 private:
  std::string step_;
};

}  // namespace

int main(int argc, char** argv) {
  using namespace pewq::league;
  if (!InitCrypto()) {
    std::cerr << "pewleague: libsodium cannot start\n";
    return 70;
  }
  LeagueOptions options;
  options.seed = SeedFromEnvironment();
  std::unique_ptr<StopAtStep> stop;
  if (const char* step = std::getenv("PEWQ_COMMIT_STOP_AT"); step != nullptr && *step != '\0') {
    stop = std::make_unique<StopAtStep>(step);
    options.store.observer = stop.get();
    options.step = [&stop](std::string_view what) { stop->Step(what); };
  }
  // PEWQ_LEAGUE_DATE=YYYY-MM-DD (tests only): the date the hub's league day
  // goes by, in place of the clock's.
  if (const char* date = std::getenv("PEWQ_LEAGUE_DATE"); date != nullptr && *date != '\0') {
    const std::string today = date;
    options.clock = [today] { return Moment{static_cast<int64_t>(std::time(nullptr)), today}; };
  }
  return RunLeague(argc, argv, std::cout, std::cerr, options);
}
