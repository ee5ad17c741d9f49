#include "doorlayer/terminal_screen.h"

namespace pewq {

std::unique_ptr<LocalScreen> OpenLocalScreen(bool /*callerOnStdio*/) {
  return std::make_unique<HeadlessScreen>();
}

}  // namespace pewq
