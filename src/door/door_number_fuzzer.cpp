// libFuzzer target for the number reader of typed input and drop files:
// arbitrary text must convert without undefined behaviour, and every 32-bit
// value must read back from its decimal and "$" hex forms.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "door/door.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using pewq::ParseDoorNumber;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const int32_t any = ParseDoorNumber(text);
  // A value that reads cleanly is what its digits say, so reading the text
  // again after leading spaces gives the same.
  if (!text.empty() && text.front() == ' ' && ParseDoorNumber(text.substr(1)) != any) std::abort();

  if (size >= 4) {
    uint32_t bits;
    std::memcpy(&bits, data, 4);
    const auto value = static_cast<int32_t>(bits);
    if (ParseDoorNumber(std::to_string(value)) != value) std::abort();
    char hex[16];
    std::snprintf(hex, sizeof hex, "$%X", static_cast<unsigned>(bits));
    if (ParseDoorNumber(hex) != value) std::abort();
  }
  return 0;
}
