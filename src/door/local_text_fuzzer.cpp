// libFuzzer target for the local screen's text filter: screen-file text fed
// at once or in pieces gives the same bytes, the output is UTF-8, cursor
// positions stay inside the window, and plain text after an unfinished
// sequence is shown.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "door/terminal_screen.h"

namespace {

bool ValidUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<uint8_t>(s[i]);
    const std::size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k) {
      if ((static_cast<uint8_t>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += n;
  }
  return true;
}

// Every "ESC [ row ; col H" the filter makes has 1 <= row <= bottom.
bool RowsInside(std::string_view s, int bottom) {
  for (std::size_t at = s.find("\x1b["); at != std::string_view::npos;
       at = s.find("\x1b[", at + 1)) {
    std::size_t end = at + 2;
    long row = 0;
    bool digits = false;
    while (end < s.size() && s[end] >= '0' && s[end] <= '9') {
      if (row < 100000) row = row * 10 + (s[end] - '0');
      digits = true;
      ++end;
    }
    std::size_t final = end;
    while (final < s.size() && ((s[final] >= '0' && s[final] <= '9') || s[final] == ';')) ++final;
    if (final < s.size() && s[final] == 'H' && digits && (row < 1 || row > bottom)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace pewq;
  if (size < 2) return 0;
  const int bottom = data[0] % 43 + 1;
  const std::size_t piece = data[1] % 8 + 1;
  const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);

  for (bool ansi : {false, true}) {
    LocalTextFilter whole(bottom);
    std::string wholeOut;
    whole.Feed(text, ansi, wholeOut);

    LocalTextFilter split(bottom);
    std::string splitOut;
    for (std::size_t at = 0; at < text.size(); at += piece)
      split.Feed(text.substr(at, piece), ansi, splitOut);
    if (splitOut != wholeOut) std::abort();
    if (!ValidUtf8(wholeOut) || !RowsInside(wholeOut, bottom)) std::abort();

    // Plain text after it is never swallowed.
    std::string after;
    whole.Feed("Z", false, after);
    if (after != "Z") std::abort();
  }
  return 0;
}
