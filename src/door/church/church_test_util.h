// Shared set-up for the church's screen tests: a player with a church,
// helpers that turn the caller's bytes into screens of plain text.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "door/church/church.h"
#include "tests/support/harness.h"

namespace pewq::churchtest {

using pewq::testing::GameHarness;

// The door's colour sequences as the caller receives them.
inline constexpr std::string_view kGreen = "\x1b[1;32m";    // 10
using pewq::testing::kCls;      // a clear screen
using pewq::testing::kMagenta;  // 13
using pewq::testing::kRed;      // 12
using pewq::testing::kYellow;   // 14
inline constexpr std::string_view kBlinkRed = "\x1b[5;1;31m";  // 28

// The caller's bytes without colour sequences and carriage returns.
inline std::string Plain(std::string_view bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      i += 2;
      while (i < bytes.size() && !std::isalpha(static_cast<unsigned char>(bytes[i]))) ++i;
      continue;
    }
    if (c != '\r') out += c;
  }
  return out;
}

// One entry per cleared screen; [0] holds what came before the first clear.
inline std::vector<std::string> Screens(std::string_view bytes) {
  std::vector<std::string> screens;
  const std::string text = Plain(bytes);
  std::size_t start = 0;
  for (;;) {
    const std::size_t ff = text.find('\f', start);
    screens.push_back(text.substr(start, ff == std::string::npos ? std::string::npos : ff - start));
    if (ff == std::string::npos) return screens;
    start = ff + 1;
  }
}

inline int Count(std::string_view text, std::string_view what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos;
       at = text.find(what, at + what.size())) {
    ++n;
  }
  return n;
}

// A player with a church on street 10, 50 members and a full day.
inline void GiveChurch(GameHarness& h) {
  LoadChurchTitles(h.game);
  PlayerRecord& p = h.P();
  p.churchStreet = 10;
  p.street = 10;
  p.members = 50;
  p.dailyTime = 1000;
  p.righteousness = 0;
  p.scandals = 0;
  p.choir = 0;
  p.bestItem = 0;
  p.drinks = 0;
  p.serviceMood = 0;
  SetCash(p, 0);
}

}  // namespace pewq::churchtest
