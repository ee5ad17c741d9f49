// libFuzzer target for the state file loaders: arbitrary bytes become the
// four files of a game folder (any size, so short files are exercised too),
// and whatever loads must be written back byte for byte. The same bytes,
// with a save file's magic and a checksum that matches, become a finished
// visit's save, applied onto the game loaded.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "state/codec.h"
#include "state/merge.h"
#include "state/save_file.h"
#include "state/store.h"
#include "tests/support/fuzz_dir.h"

namespace {

using pewq::testing::FuzzDir;

void Put(const char* name, const uint8_t* data, std::size_t size) {
  std::ofstream out(FuzzDir() / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

std::vector<uint8_t> Get(const char* name) {
  std::ifstream in(FuzzDir() / name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A stored string length beyond its capacity is read as the capacity.
void ClampLength(std::vector<uint8_t>& bytes, std::size_t at, uint8_t capacity) {
  if (bytes[at] > capacity) bytes[at] = capacity;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace pewq;
  const std::size_t sizes[] = {kAbsenceSize, kRosterSize, kStandingSize, kBoardSize};
  const char* names[] = {kAbsenceFile, kPlayerFile, kStandingFile, kBoardFile};
  // The first byte picks which files are cut short (low four bits) and to
  // how many sixteenths of their size (high four bits). The rest of the
  // input, repeated as needed, is the files' content in load order, so small
  // inputs still make full-size files.
  const uint8_t short_mask = size > 0 ? data[0] : 0;
  const uint8_t* content = size > 1 ? data + 1 : nullptr;
  const std::size_t content_size = size > 1 ? size - 1 : 0;
  std::size_t at = 0;
  for (int i = 0; i < 4; ++i) {
    std::size_t want = sizes[i];
    if (short_mask & (1u << i)) want = want * (short_mask >> 4) / 16;
    std::vector<uint8_t> file(want, 0);
    for (std::size_t b = 0; b < want && content != nullptr; ++b) {
      file[b] = content[at++ % content_size];
    }
    Put(names[i], file.data(), file.size());
  }

  GameState state;
  if (!GameStore(FuzzDir()).Read(state).ok) return 0;

  std::vector<uint8_t> roster = Get(kPlayerFile);
  std::vector<uint8_t> board = Get(kBoardFile);
  for (std::size_t k = 0; k < kMaxPlayers; ++k) {
    const std::size_t base = k * kPlayerRecordSize;
    ClampLength(roster, base + player_offset::kRealName, 30);
    ClampLength(roster, base + player_offset::kHandle, 30);
    ClampLength(roster, base + player_offset::kChurchName, 60);
  }
  for (std::size_t i = 0; i < kMessageSlots; ++i) {
    ClampLength(board, i * kMessageRecordSize + 2, kMessageLength);
  }
  if (EncodeAbsence(state.absence) != Get(kAbsenceFile) || EncodeRoster(state.roster) != roster ||
      EncodeStanding(state.standing) != Get(kStandingFile) || EncodeBoard(state.board) != board) {
    std::abort();
  }

  std::vector<uint8_t> save_bytes(kSaveFileSize, 0);
  for (std::size_t b = 0; b < save_bytes.size() && content != nullptr; ++b) {
    save_bytes[b] = content[b % content_size];
  }
  // A header that reads: the magic, version 1, a player, a flag, no more.
  std::copy_n("PEWQSAVE\x01", 10, save_bytes.begin());
  save_bytes[10] = static_cast<uint8_t>(1 + save_bytes[10] % kMaxPlayers);
  save_bytes[11] = 0;
  save_bytes[12] &= 1;
  std::fill_n(save_bytes.begin() + 13, 3, 0);
  const uint64_t sum = Checksum(std::span<const uint8_t>(save_bytes.data(), kSaveFileSize - 8));
  for (int i = 0; i < 8; ++i)
    save_bytes[kSaveFileSize - 8 + i] = static_cast<uint8_t>(sum >> (8 * i));
  VisitSave save;
  int64_t made_at = 0;
  std::string why;
  if (DecodeSave(save_bytes, save, made_at, why)) (void)ApplySave(state, save);
  return 0;
}
