#include <unistd.h>

#include <iostream>

#include "core/pause.h"
#include "setup/setup.h"

int main() {
  return pewq::RunSetup(
      {std::cin, std::cout, std::cerr, ::isatty(STDOUT_FILENO) == 1, pewq::ScaledPause}, ".");
}
