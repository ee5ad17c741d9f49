#include "maint/maint.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <span>
#include <utility>
#include <vector>

#include "state/atomic_file.h"
#include "state/codec.h"
#include "state/state_files.h"

namespace pewq {

namespace {

constexpr int kBulletinWidth = 75;

int16_t Wrap16(int32_t value) { return static_cast<int16_t>(static_cast<uint16_t>(value)); }

bool Listed(const PlayerRecord& record) { return !(record.handle == BlankName()); }

// The suffix goes by the last digit alone, so 11, 12 and 13 read "st", "nd"
// and "rd" in the bulletin; players have long seen it that way.
const char* SuffixByLastDigit(int n) {
  switch (std::abs(n) % 10) {
    case 1:
      return "st";
    case 2:
      return "nd";
    case 3:
      return "rd";
    default:
      return "th";
  }
}

std::string RightAligned(std::string text, std::size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

// Money as Pascal's Write(x:w:0) puts it: halves round away from zero, and
// the sign comes from the value before rounding, so -0.4 shows as "-0".
std::string WholeDollars(double cash) {
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%.0f", std::round(cash));
  return buffer;
}

std::string PlayerLine(int position, const PlayerRecord& p) {
  std::string line = RightAligned(std::to_string(position), 2);
  line += "    ";
  line += RightAligned(p.handle.str(), 20);
  line += "    ";
  line += RightAligned(std::to_string(p.righteousness), 4);
  line += " RL     $";
  line += RightAligned(WholeDollars(p.cash.Value()), 7);
  line += "    Church at  ";
  line += std::to_string(p.churchStreet);
  line += SuffixByLastDigit(p.churchStreet);
  return line;
}

int Refuse(std::ostream& err, const StateStatus& status) {
  err << "pewmaint: " << status.Describe() << "; nothing was changed\n";
  return status.errorNumber != 0 ? status.errorNumber : kMaintExitDamagedFile;
}

}  // namespace

void ClearMessageBoard(MessageBoard& board) {
  for (MessageRecord& slot : board.slots) {
    slot.recipient = 0;
    slot.text = " ";
  }
}

void PurgePlayer(PlayerRecord& r) { ResetToFresh(r, FreshSource::kPurge); }

void RestoreDay(PlayerRecord& r) {
  r.dailyTime = 1000;
  r.drinks = 0;
  if (r.righteousness > 1000) r.righteousness = 1000;
  if (r.righteousness < -1000) r.righteousness = -1000;
  // Compared in full width so a huge congregation cannot wrap past the test.
  const int32_t room = 10 * int32_t{r.churchStreet};
  if (int32_t{r.members} + r.choir > room) r.members = Wrap16(room - r.choir);
}

std::string BuildBulletin(const PlayerRoster& roster) {
  std::array<PlayerRecord, kMaxPlayers> order = roster.players;
  // Bubble passes that only ever lift a listed player over a lower street:
  // equal streets keep their slot order and empty slots never rise alone.
  for (bool swapped = true; swapped;) {
    swapped = false;
    for (std::size_t k = 1; k < order.size(); ++k) {
      if (Listed(order[k]) && order[k].street > order[k - 1].street) {
        std::swap(order[k], order[k - 1]);
        swapped = true;
      }
    }
  }

  const std::string rule(kBulletinWidth, '-');
  std::string title = std::string(22, ' ') + "PEWQUEST PLAYER BULLETIN";
  title.resize(kBulletinWidth, ' ');
  std::string text = rule + "\r\n" + title + "\r\n" + rule + "\r\n" + "\r\n";
  for (std::size_t k = 0; k < order.size(); ++k) {
    // Empty slots are skipped but keep their position, so numbers can jump.
    if (Listed(order[k])) text += PlayerLine(static_cast<int>(k + 1), order[k]) + "\r\n";
  }
  return text;
}

int RunMaintenance(const std::filesystem::path& dir, std::ostream& err,
                   std::chrono::milliseconds lock_wait) {
  int lock_error = 0;
  const auto lock = GameLock::Acquire(dir, lock_wait, &lock_error);
  if (!lock) {
    if (lock_error != 0) {
      return Refuse(err, StateStatus::OsFailure(kLockFile, "cannot be opened", lock_error));
    }
    err << "pewmaint: the game stayed in use for "
        << std::chrono::duration_cast<std::chrono::minutes>(lock_wait).count()
        << " minutes; nothing was changed\n";
    return kMaintExitGameBusy;
  }

  std::vector<uint8_t> bytes;
  if (StateStatus s = ReadFixedFile(dir, kPlayerFile, kRosterSize, bytes); !s.ok) {
    return Refuse(err, s);
  }
  PlayerRoster roster = DecodeRoster(std::span<const uint8_t, kRosterSize>(bytes.data(), kRosterSize));
  if (StateStatus s = ReadFixedFile(dir, kAbsenceFile, kAbsenceSize, bytes); !s.ok) {
    return Refuse(err, s);
  }
  AbsenceRecord absence =
      DecodeAbsence(std::span<const uint8_t, kAbsenceSize>(bytes.data(), kAbsenceSize));

  // The board is read only when someone is deleted, and cleared once for
  // each deleted player.
  std::optional<MessageBoard> board;
  for (int k = 1; k <= kMaxPlayers; ++k) {
    int16_t& days = absence.daysAway[static_cast<std::size_t>(k - 1)];
    if (days < absence.purgeAfterDays) continue;
    PurgePlayer(roster.At(k));
    days = 0;
    if (!board) {
      board.emplace();
      if (StateStatus s = LoadMessageBoard(dir, *board); !s.ok) return Refuse(err, s);
    }
    ClearMessageBoard(*board);
  }

  for (int k = 1; k <= kMaxPlayers; ++k) {
    int16_t& days = absence.daysAway[static_cast<std::size_t>(k - 1)];
    days = IsEmptySlot(roster.At(k)) ? int16_t{0} : Wrap16(days + 1);
  }

  for (PlayerRecord& record : roster.players) RestoreDay(record);

  const std::string bulletin = BuildBulletin(roster);
  std::vector<FileImage> files;
  if (board) files.push_back({kBoardFile, EncodeBoard(*board)});
  files.push_back({kAbsenceFile, EncodeAbsence(absence)});
  files.push_back({kPlayerFile, EncodeRoster(roster)});
  files.push_back({kBulletinFile, std::vector<uint8_t>(bulletin.begin(), bulletin.end())});
  if (StateStatus s = WriteFilesSafely(dir, files); !s.ok) {
    err << "pewmaint: " << s.Describe() << '\n';
    return s.errorNumber != 0 ? s.errorNumber : 1;
  }
  return 0;
}

}  // namespace pewq
