// libFuzzer target for the local keyboard decoder: the same bytes fed at
// once or in pieces (the first byte sets the piece size) give the same keys,
// and every byte is used up once time has passed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "door/local_screen.h"
#include "door/terminal_screen.h"

namespace {

void Take(pewq::LocalKeyDecoder& decoder, bool timedOut, std::vector<pewq::LocalKey>& keys) {
  while (std::optional<pewq::LocalKey> key = decoder.Next(timedOut)) {
    if (key->kind != pewq::LocalKey::Kind::kChar && key->kind != pewq::LocalKey::Kind::kExtended)
      std::abort();
    keys.push_back(*key);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace pewq;
  if (size == 0) return 0;
  const std::size_t piece = data[0] % 8 + 1;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  LocalKeyDecoder whole;
  std::vector<LocalKey> wholeKeys;
  whole.Feed(bytes);
  Take(whole, false, wholeKeys);
  Take(whole, true, wholeKeys);
  if (!whole.Empty()) std::abort();

  LocalKeyDecoder split;
  std::vector<LocalKey> splitKeys;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    split.Feed(bytes.substr(at, piece));
    Take(split, false, splitKeys);
  }
  Take(split, true, splitKeys);
  if (!split.Empty() || splitKeys.size() != wholeKeys.size()) std::abort();
  for (std::size_t i = 0; i < wholeKeys.size(); ++i) {
    if (splitKeys[i].kind != wholeKeys[i].kind || splitKeys[i].code != wholeKeys[i].code)
      std::abort();
  }
  return 0;
}
