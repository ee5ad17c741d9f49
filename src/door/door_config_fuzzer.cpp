// libFuzzer target for pewq.cfg: arbitrary bytes as the configuration file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>

#include "door/door.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace pewq;
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  DoorConfig config;
  const std::optional<DoorConfigProblem> problem = ApplyDoorConfig(config, in);
  if (problem && problem->kind == DoorConfigProblem::Kind::kInvalidParameter &&
      (problem->line < 1 || problem->text.size() > 255)) {
    std::abort();
  }
  // Text values are one line each (LF, CR LF or CR end it), kept to 80
  // characters.
  for (const std::string* text : {&config.sysopFirstName, &config.sysopLastName, &config.bbsName,
                                  &config.comDevice, &config.logFile}) {
    if (text->size() > 80 || text->find_first_of("\r\n") != std::string::npos) std::abort();
  }
  if (config.inactivityMinutes < 0) std::abort();
  return 0;
}
