// Rules about a record's values that more than one program applies: the
// 16-bit arithmetic, the bounds the actions keep, money as players see it,
// which roster slots are taken and being played, a purge, and the winner.
// Each rule lives here once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "state/short_string.h"

namespace pewq {

struct MessageBoard;
struct PlayerRecord;
struct StandingTable;
struct VisitInfo;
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

// Righteousness held to -1000..1000, as the night keeps it (and a
// sabotage in the general edition, which may move it either way).
inline int16_t ClampRighteousness(int32_t value) {
  if (value > kRighteousnessBounds.max) return static_cast<int16_t>(kRighteousnessBounds.max);
  if (value < kRighteousnessBounds.min) return static_cast<int16_t>(kRighteousnessBounds.min);
  return static_cast<int16_t>(value);
}
// An action that moves righteousness one way adds in 16 bits and checks
// only the bound it moves towards: a raise is held to at most 1000, a fall
// to at least -1000. A value beyond the other bound is left to the night.
inline int16_t RaiseRighteousness(int16_t value, int32_t amount) {
  const int16_t raised = Wrap16(value + amount);
  const auto most = static_cast<int16_t>(kRighteousnessBounds.max);
  return raised > most ? most : raised;
}
inline int16_t LowerRighteousness(int16_t value, int32_t amount) {
  const int16_t lowered = Wrap16(value - amount);
  const auto least = static_cast<int16_t>(kRighteousnessBounds.min);
  return lowered < least ? least : lowered;
}

// A hired whore's success against a victim, whore n (1..10): scandals up by
// n (at most 25); righteousness shaken by 10 x n, in the general edition
// down when above 0 and up otherwise, held to -1000..1000, in the adult
// edition always down, floored at -1000; n x $1000 and n members lost,
// neither below 0. The door applies it to a rival of its own board, the
// league to a player its board was sent an order against.
void ScandalOnVictim(PlayerRecord& victim, int n, bool adult);

// The room of a church: 10 people a street number, shared by members and
// choir. The night brings members back within it, never below 0.
int32_t ChurchRoom(const PlayerRecord& record);
void CapCongregation(PlayerRecord& record);

// Money as Pascal's Write(x:w:0) shows it: halves round away from zero, the
// sign comes from the value before rounding (-0.4 shows as "-0"), and the
// number is right-aligned in at least width characters.
std::string WholeDollars(double value, int width = 0);

// The ordinal suffix of a street number, by two rules that players have
// always seen side by side. The bulletin and the statistics and spy screens
// go by the last digit alone, so streets 11, 12 and 13 read "11st", "12nd"
// and "13rd" there; the street menu's header gives those three "th".
std::string LastDigitSuffix(int n);
std::string StreetMenuSuffix(int street);

// The 30-space string that marks an empty roster slot.
Name30 BlankName();
// Which roster slots hold a player. Enrolment, the night, the merge and
// the editor ask the realName, the name a caller is matched by: a slot is
// taken while it is not blankName. The lists of players (the spy and
// sabotage lists, the bulletin) ask the handle, the name they show, so they
// never show a blank one. Enrolment writes both and a purge blanks both, so
// the two agree on every file the programs write.
bool IsEmptySlot(const PlayerRecord& record);
inline bool IsSlotTaken(const PlayerRecord& record) { return !IsEmptySlot(record); }
bool IsListed(const PlayerRecord& record);
// A name (code page 437) that shows nothing on the caller's screen: only
// spaces, NULs and 0xFF, the no-break space a UTF-8 caller's U+00A0 becomes.
// Such a handle would hide its player from every list as a blank one does.
bool ShowsNothing(std::string_view text);

// Turns a slot back into an empty one, field by field; the bytes after the
// new church name keep what they held.
void PurgePlayer(PlayerRecord& record);
// Frees the board's messages to playerNo, as a purge does.
void ClearMessagesFor(MessageBoard& board, int playerNo);

// Whether visit plays the player in slot: its presence names the slot once
// the visit has read the roster, and the caller's name before that.
bool VisitPlays(const VisitInfo& visit, const PlayerRecord& record, int slot);
// Whether any visit under way plays slot; the night and the editor leave
// such a player alone.
bool IsBeingPlayed(const std::vector<VisitInfo>& visits, const PlayerRecord& record, int slot);

// The slot that has won: with several win marks the highest-numbered one,
// as the door's notice names it; 0 while nobody has won.
int Winner(const StandingTable& standing);

}  // namespace pewq
