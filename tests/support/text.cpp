/*
 * Screens cuts what Plain returns, so Plain has to let form feeds through, while Count searches
 * its text unfiltered.
 */
#include "tests/support/text.h"

#include <gtest/gtest.h>

#include <cctype>

namespace pewq::testing {

int Count(std::string_view text, std::string_view part) {
  // An empty part matches without moving the search on, so the loop below would never end.
  if (part.empty()) {
    ADD_FAILURE() << "Count of an empty string";
    return 0;
  }
  int n = 0;
  for (auto at = text.find(part); at != std::string_view::npos;
       at = text.find(part, at + part.size())) {
    ++n;
  }
  return n;
}

std::string Plain(std::string_view bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      // Stops on the closing letter, which the for loop's ++i then passes: in "\x1b[0mA" i goes 2,
      // 3, then 4.
      i += 2;
      while (i < bytes.size() && !std::isalpha(static_cast<unsigned char>(bytes[i]))) ++i;
      continue;
    }
    if (c != '\r') out += c;
  }
  return out;
}

std::vector<std::string> Screens(std::string_view bytes) {
  std::vector<std::string> screens;
  const std::string text = Plain(bytes);
  std::size_t start = 0;
  for (;;) {
    const std::size_t ff = text.find('\f', start);
    // After a trailing form feed start equals the size, which substr accepts, giving "".
    screens.push_back(text.substr(start, ff == std::string::npos ? std::string::npos : ff - start));
    if (ff == std::string::npos) return screens;
    start = ff + 1;
  }
}

}  // namespace pewq::testing
