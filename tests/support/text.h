// The caller's bytes as text: finding and counting pieces of it, and the
// plain text of each cleared screen.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pewq::testing {

inline bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// How often part occurs in text, counted as a reader would: each
// occurrence after the end of the one before ("\r\n\r\n" is twice in
// four CR LFs, not three times). An empty part fails the test.
int Count(std::string_view text, std::string_view part);

// The bytes without ANSI sequences (ESC [ ... letter) and carriage returns.
std::string Plain(std::string_view bytes);

// Plain(bytes) cut at each form feed, the door's clear screen: [0] holds
// what came before the first one.
std::vector<std::string> Screens(std::string_view bytes);

}  // namespace pewq::testing
