// pewleague's command line: the commands and options (CLI11), and the run
// of one command.
#pragma once

#include <iosfwd>

#include "league/league.h"

namespace pewq::league {

// Runs pewleague with argv; returns the exit code. Help goes to out; a
// command line that is not understood to err (exit code 2).
int RunLeague(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
              LeagueOptions options = {});

}  // namespace pewq::league
