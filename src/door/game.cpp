#include "door/game.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace pewq {

double Cash(const PlayerRecord& p) { return p.cash.Value(); }

void SetCash(PlayerRecord& p, double value) { p.cash = Real48::FromDouble(value); }

std::string FormatMoney(double value, int width) {
  // Pascal's Write(x:w:0) rounds halves away from zero.
  const double rounded = std::round(value);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%*.0f", width, rounded == 0.0 ? 0.0 : rounded);
  return buffer;
}

std::string StreetSuffix(int street) {
  if (street == 11 || street == 12 || street == 13) return "th";
  switch (std::abs(street) % 10) {
    case 1: return "st";
    case 2: return "nd";
    case 3: return "rd";
    default: return "th";
  }
}

}  // namespace pewq
