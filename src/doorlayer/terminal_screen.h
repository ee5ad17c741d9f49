// The local screen on a Linux terminal: raw keyboard, code page 437 shown as
// UTF-8, rows 1..24 as the text window and row 25 as the status line, the
// alternate screen for the sysop's own screens.
#pragma once

#include <memory>

#include "doorlayer/local_screen.h"

namespace pewq {

// The terminal on standard input and output when both are terminals and the
// caller is not on them; a headless screen otherwise. The terminal is put
// back as it was when the screen is destroyed, and on SIGINT, SIGTERM and
// SIGHUP (which then end the program).
std::unique_ptr<LocalScreen> OpenLocalScreen(bool callerOnStdio);

}  // namespace pewq
