// libFuzzer target for pewq.cfg: arbitrary bytes as the configuration file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>

#include "doorlayer/door.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace pewq;
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  DoorState state;
  const std::optional<std::string> error = ApplyDoorConfig(state, in);
  if (error && *error != "Invalid parameter") std::abort();
  // Text values are one line each, kept to 80 characters.
  for (const std::string* text :
       {&state.sysopFirstName, &state.sysopLastName, &state.bbsName, &state.comDevice, &state.logFile}) {
    if (text->size() > 80 || text->find('\n') != std::string::npos) std::abort();
  }
  if (state.inactivityMinutes < 0) std::abort();
  return 0;
}
