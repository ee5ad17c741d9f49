// Shared set-up for the church's screen tests: a player with a church, and
// the test-support library's helpers the church tests use unqualified.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "game/church/church.h"
#include "tests/support/harness.h"

namespace pewq::churchtest {

using pewq::testing::GameHarness;

using pewq::testing::Count;
using pewq::testing::Plain;
using pewq::testing::Screens;
// The door's colour sequences as the caller receives them.
using pewq::testing::kBlinkRed;  // 28
using pewq::testing::kCls;       // a clear screen
using pewq::testing::kGreen;     // 10
using pewq::testing::kMagenta;   // 13
using pewq::testing::kRed;       // 12
using pewq::testing::kYellow;    // 14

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
