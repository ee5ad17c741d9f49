#include <cstdlib>
#include <ctime>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

#include "league/cli.h"
#include "league/packet.h"
#include "state/store.h"

int main(int argc, char** argv) {
  using namespace pewq::league;
  if (!InitCrypto()) {
    std::cerr << "pewleague: libsodium cannot start\n";
    return 70;
  }
  LeagueOptions options;
  options.seed = SeedFromEnvironment();
  // The steps of writing the game's files, and of recording them in the
  // league, where a test may stop the program to kill it.
  const std::unique_ptr<pewq::CommitObserver> stop = pewq::CommitStopFromEnvironment();
  if (stop != nullptr) {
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
