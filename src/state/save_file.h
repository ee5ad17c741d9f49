// A finished visit's save as a file in the game folder, so that whoever
// holds the commit lock next applies it with every other finished save in
// one set (one round of flushes for a rush of callers).
//
// pewq-save.<pid>.<random>, always kSaveFileSize bytes, little-endian:
//   0  "PEWQSAVE"
//   8  version (1), int16
//  10  the visit's player number (1 to 50), int16
//  12  flags, int16: 1 = leaving marked the player present; no other bit
//  14  0, int16
//  16  when it was made: nanoseconds since the epoch, int64 (the order saves
//      are applied in; ties by name)
//  24  what the visit last read: pewq.daz, msg.dat, player.dat, pewq.dpi
//      as their files hold them
//  24 + kGameBytes  what the visit made of it, the same way
//  end - 8  FNV-1a (64 bits) of every byte before it, uint64
// A save file appears whole under its name (written unnamed, then linked);
// one that is not exactly this is damaged or planted and never applied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "state/checksum.h"
#include "state/merge.h"
#include "state/records.h"

namespace pewq {

inline constexpr const char* kSavePrefix = "pewq-save.";
// A save whose player was no longer in its slot when another program
// applied it: kept under this name for its door to find, then removed.
inline constexpr const char* kLostPrefix = "pewq-lost.";
// What a program refused as a save file is set aside under this name.
inline constexpr const char* kSetAsidePrefix = "pewq-bad.";

inline constexpr std::size_t kSaveHeaderSize = 24;
inline constexpr std::size_t kGameBytes = kAbsenceSize + kBoardSize + kRosterSize + kStandingSize;
inline constexpr std::size_t kSaveFileSize = kSaveHeaderSize + 2 * kGameBytes + 8;

std::vector<uint8_t> EncodeSave(const VisitSave& save, int64_t madeAt);

// What the header says; false (with why) when it is not a save's header.
struct SaveHeader {
  int playerNo = 0;
  bool markPresent = false;
  int64_t madeAt = 0;
};
bool DecodeSaveHeader(std::span<const uint8_t> bytes, SaveHeader& header, std::string& why);
// The whole file: the header and the checksum checked, the images decoded.
bool DecodeSave(std::span<const uint8_t> bytes, VisitSave& save, int64_t& madeAt, std::string& why);

// pewq-save.<digits>.<letters and digits>, as a door names its save.
bool IsSaveName(std::string_view name);
// The name a save goes by once set aside or lost: the prefix replaced.
std::string RenamedSave(std::string_view save_name, const char* prefix);

}  // namespace pewq
