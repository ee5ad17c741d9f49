#include "door/game.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace pewq {

double Cash(const PlayerRecord& p) { return p.cash.Value(); }

void SetCash(PlayerRecord& p, double value) { p.cash = Real48::FromDouble(value); }

std::string FormatMoney(double value, int width) {
  // Pascal's Write(x:w:0) rounds halves away from zero and takes the sign
  // from the value before rounding, so -0.4 shows as "-0" (std::round keeps
  // the sign of zero, and printf shows it).
  const double rounded = std::round(value);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%*.0f", width, rounded);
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
