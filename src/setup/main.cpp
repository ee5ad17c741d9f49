#include <unistd.h>

#include <iostream>

#include "setup/setup.h"
#include "state/pause.h"

int main() {
  return pewq::RunSetup(
      {std::cin, std::cout, std::cerr, ::isatty(STDOUT_FILENO) == 1, pewq::ScaledPause}, ".");
}
