#include <iostream>

#include "league/cli.h"
#include "league/packet.h"

int main(int argc, char** argv) {
  if (!pewq::league::InitCrypto()) {
    std::cerr << "pewleague: libsodium cannot start\n";
    return 70;
  }
  return pewq::league::RunLeague(argc, argv, std::cout, std::cerr);
}
