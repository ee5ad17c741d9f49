// In-memory images of the four state files. Every record keeps the exact
// field layout of its file; serialisation is field by field (see
// state_files.h), never a raw struct copy.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "state/real48.h"
#include "state/rules.h"
#include "state/short_string.h"

namespace pewq {

inline constexpr int kMaxPlayers = 50;
inline constexpr int kMessageSlots = 400;
inline constexpr int kMessageLength = 75;

inline constexpr std::size_t kPlayerRecordSize = 155;
inline constexpr std::size_t kRosterSize = kPlayerRecordSize * kMaxPlayers;  // 7750
inline constexpr std::size_t kAbsenceSize = 102;
inline constexpr std::size_t kStandingSize = 200;
inline constexpr std::size_t kMessageRecordSize = 78;
inline constexpr std::size_t kBoardSize = kMessageRecordSize * kMessageSlots;  // 31200

inline constexpr int16_t kWinMark = 69;

struct PlayerRecord {
  Name30 realName;
  Name30 handle;
  int16_t reserved = 0;
  int16_t street = 1;
  int16_t churchStreet = 0;
  int16_t members = 0;
  int16_t radioHours = 0;
  int16_t tvHours = 0;
  int16_t bestItem = 0;
  int16_t scandals = 0;
  int16_t choir = 0;
  Real48 cash;
  ShortString<60> churchName;
  int16_t righteousness = 0;
  int16_t dailyTime = 1000;
  int16_t serviceMood = 0;
  int16_t drinks = 0;
};

// Slots are 1-based (playerNo 1..50); use At() to index by playerNo.
struct PlayerRoster {
  std::array<PlayerRecord, kMaxPlayers> players;
  PlayerRecord& At(int playerNo) { return players.at(static_cast<std::size_t>(playerNo - 1)); }
  const PlayerRecord& At(int playerNo) const {
    return players.at(static_cast<std::size_t>(playerNo - 1));
  }
};

struct AbsenceRecord {
  int16_t purgeAfterDays = 0;
  std::array<int16_t, kMaxPlayers> daysAway{};  // index playerNo - 1
};

struct StandingEntry {
  int16_t winMark = 0;
  int16_t reserved = 0;
};

struct StandingTable {
  std::array<StandingEntry, kMaxPlayers> entries;  // index playerNo - 1
};

struct MessageRecord {
  int16_t recipient = 0;  // playerNo, 0 = free slot
  ShortString<kMessageLength> text;
};

struct MessageBoard {
  std::array<MessageRecord, kMessageSlots> slots;  // index slot - 1
};

// What an empty slot holds. churchName has 49 spaces when the setup program
// wrote the slot and 30 when the nightly purge did.
enum class FreshSource { kSetup, kPurge };
PlayerRecord FreshPlayerRecord(FreshSource source);
// Turns record into an empty slot field by field, as the Pascal assignments
// did: bytes past the new church name's length keep what they held.
void ResetToFresh(PlayerRecord& record, FreshSource source);

// Message board: lowest free slot (1..400), or 400 when the board is full.
int FindFreeMessageSlot(const MessageBoard& board);
// Posts the first 75 characters of text to playerNo.
void PostMessage(MessageBoard& board, int playerNo, std::string_view text);

}  // namespace pewq
