// Rules about a record's values that more than one program applies: the
// 16-bit arithmetic, the bounds the actions keep, money as players see it,
// and which roster slots are taken. Each rule lives here once.
#pragma once

#include <cstdint>
#include <string>

#include "state/short_string.h"

namespace pewq {

struct PlayerRecord;
using Name30 = ShortString<30>;

// 16-bit integer arithmetic: a wider result keeps its low 16 bits.
inline int16_t Wrap16(int32_t value) { return static_cast<int16_t>(static_cast<uint16_t>(value)); }
// A wider result held to the int16 range instead of wrapping.
inline int16_t Hold16(int64_t value) {
  if (value > INT16_MAX) return INT16_MAX;
  if (value < INT16_MIN) return INT16_MIN;
  return static_cast<int16_t>(value);
}

// The bounds the actions keep. A field without a bound in one direction
// uses the int16 limit there.
struct Bounds {
  int32_t min = INT16_MIN;
  int32_t max = INT16_MAX;
};
inline constexpr Bounds kRighteousnessBounds{-1000, 1000};
inline constexpr Bounds kScandalBounds{0, 25};
inline constexpr Bounds kMemberBounds{0, INT16_MAX};
inline constexpr Bounds kChoirBounds{0, INT16_MAX};
inline constexpr Bounds kDrinkBounds{0, INT16_MAX};
inline constexpr double kMinCash = 0;  // sabotage floors money at 0

// Righteousness held to -1000..1000, as every action and the night keep it.
inline int16_t ClampRighteousness(int32_t value) {
  if (value > kRighteousnessBounds.max) return static_cast<int16_t>(kRighteousnessBounds.max);
  if (value < kRighteousnessBounds.min) return static_cast<int16_t>(kRighteousnessBounds.min);
  return static_cast<int16_t>(value);
}

// The room of a church: 10 people a street number, shared by members and
// choir. The night brings members back within it, never below 0.
int32_t ChurchRoom(const PlayerRecord& record);
void CapCongregation(PlayerRecord& record);

// Money as Pascal's Write(x:w:0) shows it: halves round away from zero, the
// sign comes from the value before rounding (-0.4 shows as "-0"), and the
// number is right-aligned in at least width characters.
std::string WholeDollars(double value, int width = 0);

// The 30-space string that marks an empty roster slot.
Name30 BlankName();
// A slot is taken while its realName is not blankName. Lists (the spy
// list, the sabotage list, the bulletin) go by the handle instead; both are
// blanked together, so the two agree on every file the programs write.
bool IsEmptySlot(const PlayerRecord& record);
inline bool IsSlotTaken(const PlayerRecord& record) { return !IsEmptySlot(record); }
bool IsListed(const PlayerRecord& record);

}  // namespace pewq
