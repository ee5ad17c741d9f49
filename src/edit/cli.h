// pewedit's command line: the commands, their options and help, parsed with
// CLI11, and the run of one command.
#pragma once

#include <iosfwd>

#include "state/store.h"

namespace pewq::edit {

// Runs pewedit with argv (argv[0] is the program's name); returns the exit
// code. Help goes to out; a command line that is not understood to err
// (exit code 2).
int RunEdit(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
            StoreOptions options = {});

}  // namespace pewq::edit
