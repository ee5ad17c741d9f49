/*
 * Turns a finished visit into one fixed-size byte image and back, and tells which file names
 * belong to such images. Encoding lays down a header, the game the visit read, the game it made,
 * and last a checksum over everything before it. Decoding checks the header, then size and
 * checksum, and only then decodes the two games. Both directions rely on the same offsets, so a
 * layout change has to be made in each.
 */
#include "state/save_file.h"

#include <cstring>

#include "state/codec.h"

namespace pewq {

namespace {

constexpr char kMagic[8] = {'P', 'E', 'W', 'Q', 'S', 'A', 'V', 'E'};
constexpr int16_t kVersion = 1;
constexpr int16_t kMarkPresent = 1;

void PutInt64(uint8_t* out, uint64_t value) {
  for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t GetInt64(const uint8_t* in) {
  uint64_t value = 0;
  // Starts from the highest byte, so the bytes 8, 7, 6, 5, 4, 3, 2, 1 give 0x0102030405060708 on
  // any host.
  for (int i = 7; i >= 0; --i) value = (value << 8) | in[i];
  return value;
}

void AppendGame(std::vector<uint8_t>& out, const GameState& game) {
  // No lengths or separators are written: DecodeGame finds each image by this order and the fixed
  // sizes alone.
  for (const std::vector<uint8_t>& file :
       {EncodeAbsence(game.absence), EncodeBoard(game.board), EncodeRoster(game.roster),
        EncodeStanding(game.standing)}) {
    out.insert(out.end(), file.begin(), file.end());
  }
}

// Needs kGameBytes readable bytes at in; DecodeSave makes sure of that by checking the file size
// first.
GameState DecodeGame(const uint8_t* in) {
  GameState game;
  game.absence = DecodeAbsence(std::span<const uint8_t, kAbsenceSize>(in, kAbsenceSize));
  in += kAbsenceSize;
  game.board = DecodeBoard(std::span<const uint8_t, kBoardSize>(in, kBoardSize));
  in += kBoardSize;
  game.roster = DecodeRoster(std::span<const uint8_t, kRosterSize>(in, kRosterSize));
  in += kRosterSize;
  game.standing = DecodeStanding(std::span<const uint8_t, kStandingSize>(in, kStandingSize));
  return game;
}

bool IsAlnum(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

std::vector<uint8_t> EncodeSave(const VisitSave& save, int64_t madeAt) {
  // The zero fill also covers bytes 14 and 15, which DecodeSaveHeader requires to be 0.
  std::vector<uint8_t> out(kSaveHeaderSize, 0);
  std::memcpy(out.data(), kMagic, sizeof kMagic);
  PutInt16(out.data() + 8, kVersion);
  PutInt16(out.data() + 10, static_cast<int16_t>(save.playerNo));
  PutInt16(out.data() + 12, save.markPresent ? kMarkPresent : int16_t{0});
  PutInt64(out.data() + 16, static_cast<uint64_t>(madeAt));
  out.reserve(kSaveFileSize);
  AppendGame(out, save.base);
  AppendGame(out, save.mine);
  // Adds the last 8 bytes, which the checksum fills but does not cover.
  out.resize(kSaveFileSize);
  PutInt64(out.data() + kSaveFileSize - 8,
           Checksum(std::span<const uint8_t>(out.data(), kSaveFileSize - 8)));
  return out;
}

bool DecodeSaveHeader(std::span<const uint8_t> bytes, SaveHeader& header, std::string& why) {
  // A longer input passes here, so the header can be read from its first 24 bytes alone;
  // DecodeSave checks the full size.
  if (bytes.size() < kSaveHeaderSize || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
    why = "is not a save file of this game";
    return false;
  }
  const int16_t version = GetInt16(bytes.data() + 8);
  const int16_t player = GetInt16(bytes.data() + 10);
  const int16_t flags = GetInt16(bytes.data() + 12);
  // Unknown flag bits are refused, not ignored: flags of 3 leave 2 after the mask.
  if (version != kVersion || player < 1 || player > kMaxPlayers || (flags & ~kMarkPresent) != 0 ||
      GetInt16(bytes.data() + 14) != 0) {
    why = "is damaged: its header does not read";
    return false;
  }
  header.playerNo = player;
  header.markPresent = (flags & kMarkPresent) != 0;
  header.madeAt = static_cast<int64_t>(GetInt64(bytes.data() + 16));
  return true;
}

bool DecodeSave(std::span<const uint8_t> bytes, VisitSave& save, int64_t& madeAt,
                std::string& why) {
  SaveHeader header;
  if (!DecodeSaveHeader(bytes, header, why)) return false;
  // The size is compared first because the checksum is read at a fixed offset, which a shorter
  // input would not reach.
  if (bytes.size() != kSaveFileSize ||
      Checksum(bytes.first(kSaveFileSize - 8)) != GetInt64(bytes.data() + kSaveFileSize - 8)) {
    why = "is damaged: its checksum does not match";
    return false;
  }
  // The outputs are set only from here on, so a refused file leaves save and madeAt as they were.
  save.playerNo = header.playerNo;
  save.markPresent = header.markPresent;
  save.base = DecodeGame(bytes.data() + kSaveHeaderSize);
  save.mine = DecodeGame(bytes.data() + kSaveHeaderSize + kGameBytes);
  madeAt = header.madeAt;
  return true;
}

bool IsSaveName(std::string_view name) {
  const std::string_view prefix = kSavePrefix;
  if (name.substr(0, prefix.size()) != prefix) return false;
  name.remove_prefix(prefix.size());
  const std::size_t dot = name.find('.');
  // The dot's position is the count of digits, 1 to 10: "12345678901.a" has 11 and fails.
  if (dot == 0 || dot > 10 || dot == std::string_view::npos) return false;
  for (std::size_t i = 0; i < dot; ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
  }
  // Runs to the end of the name, so a second dot or a slash lands in it and fails IsAlnum.
  const std::string_view suffix = name.substr(dot + 1);
  if (suffix.empty() || suffix.size() > 16) return false;
  for (char c : suffix) {
    if (!IsAlnum(c)) return false;
  }
  return true;
}

std::string RenamedSave(std::string_view save_name, const char* prefix) {
  const std::string_view from = kSavePrefix;
  // Only the prefix has to match, so a malformed name works too: "pewq-save.other" becomes
  // "pewq-bad.other" under kSetAsidePrefix.
  if (save_name.substr(0, from.size()) == from) save_name.remove_prefix(from.size());
  return std::string(prefix) + std::string(save_name);
}

}  // namespace pewq
