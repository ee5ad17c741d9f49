// Field-by-field byte images of the four state files. All integers are
// little-endian int16; money is Real48; strings are ShortStrings whose bytes
// past the length travel unchanged.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "state/records.h"

namespace pewq {

// Field offsets inside a PlayerRecord image.
namespace player_offset {
inline constexpr std::size_t kRealName = 0;
inline constexpr std::size_t kHandle = 31;
inline constexpr std::size_t kReserved = 62;
inline constexpr std::size_t kStreet = 64;
inline constexpr std::size_t kChurchStreet = 66;
inline constexpr std::size_t kMembers = 68;
inline constexpr std::size_t kRadioHours = 70;
inline constexpr std::size_t kTvHours = 72;
inline constexpr std::size_t kBestItem = 74;
inline constexpr std::size_t kScandals = 76;
inline constexpr std::size_t kChoir = 78;
inline constexpr std::size_t kCash = 80;
inline constexpr std::size_t kChurchName = 86;
inline constexpr std::size_t kRighteousness = 147;
inline constexpr std::size_t kDailyTime = 149;
inline constexpr std::size_t kServiceMood = 151;
inline constexpr std::size_t kDrinks = 153;
}  // namespace player_offset

static_assert(player_offset::kHandle == player_offset::kRealName + Name30::kEncodedSize);
static_assert(player_offset::kReserved == player_offset::kHandle + Name30::kEncodedSize);
static_assert(player_offset::kChurchName == player_offset::kCash + 6);
static_assert(player_offset::kRighteousness ==
              player_offset::kChurchName + ShortString<60>::kEncodedSize);
static_assert(player_offset::kDrinks + 2 == kPlayerRecordSize);
static_assert(kRosterSize == 7750);
static_assert(kAbsenceSize == 2 + 2 * kMaxPlayers);
static_assert(kStandingSize == 4 * kMaxPlayers);
static_assert(kMessageRecordSize == 2 + ShortString<kMessageLength>::kEncodedSize);
static_assert(kBoardSize == 31200);

inline void PutInt16(uint8_t* out, int16_t value) {
  const auto bits = static_cast<uint16_t>(value);
  out[0] = static_cast<uint8_t>(bits & 0xFF);
  out[1] = static_cast<uint8_t>(bits >> 8);
}
inline int16_t GetInt16(const uint8_t* in) {
  return static_cast<int16_t>(static_cast<uint16_t>(in[0] | (in[1] << 8)));
}

void EncodePlayerRecord(const PlayerRecord& record, uint8_t* out);
PlayerRecord DecodePlayerRecord(const uint8_t* in);

std::vector<uint8_t> EncodeRoster(const PlayerRoster& roster);
PlayerRoster DecodeRoster(std::span<const uint8_t, kRosterSize> in);

std::vector<uint8_t> EncodeAbsence(const AbsenceRecord& absence);
AbsenceRecord DecodeAbsence(std::span<const uint8_t, kAbsenceSize> in);

std::vector<uint8_t> EncodeStanding(const StandingTable& standing);
StandingTable DecodeStanding(std::span<const uint8_t, kStandingSize> in);

std::vector<uint8_t> EncodeBoard(const MessageBoard& board);
MessageBoard DecodeBoard(std::span<const uint8_t, kBoardSize> in);

}  // namespace pewq
