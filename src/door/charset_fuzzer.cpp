// libFuzzer target for a UTF-8 caller's input: whatever the bytes, each
// decodes into code page 437 keys without holding back a key typed after
// them, and the keys are the same whether the bytes arrive at once or one
// by one. The output side turns any code page 437 text into valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "door/charset.h"

namespace {

std::string Keys(std::string_view bytes) {
  pewq::Utf8Decoder decoder;
  std::u32string decoded;
  for (char c : bytes) decoder.Feed(static_cast<uint8_t>(c), decoded);
  decoder.Feed('\r', decoded);
  if (decoder.Pending() || decoded.empty() || decoded.back() != U'\r') std::abort();
  std::string keys;
  for (char32_t cp : decoded) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) std::abort();
    keys += cp < 0x80 ? static_cast<char>(cp)
                      : static_cast<char>(pewq::Cp437::Get().FromUnicode(cp).value_or('.'));
  }
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string keys = Keys(bytes);
  if (keys.size() > size + 1) std::abort();
  // The library's own conversion agrees with the decoder.
  if (pewq::Utf8ToCp437(bytes, '.') + "\r" != keys) std::abort();
  // Code page 437 out and back is the identity.
  if (pewq::Utf8ToCp437(pewq::Cp437ToUtf8(bytes)) != std::string(bytes)) std::abort();
  return 0;
}
