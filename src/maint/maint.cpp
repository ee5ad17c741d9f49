#include "maint/maint.h"

#include <ostream>
#include <utility>
#include <vector>

#include "state/rules.h"

namespace pewq {

namespace {

constexpr int kBulletinWidth = 75;

std::string RightAligned(std::string text, std::size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

std::string PlayerLine(int position, const PlayerRecord& p) {
  std::string line = RightAligned(std::to_string(position), 2);
  line += "    ";
  line += RightAligned(p.handle.str(), 20);
  line += "    ";
  line += RightAligned(std::to_string(p.righteousness), 4);
  line += " RL     $";
  line += WholeDollars(p.cash.Value(), 7);
  line += "    Church at  ";
  line += std::to_string(p.churchStreet);
  line += LastDigitSuffix(p.churchStreet);
  return line;
}

int Refuse(std::ostream& err, const StateStatus& status) {
  err << "pewmaint: " << status.Describe() << "; nothing was changed\n";
  return status.errorNumber != 0 ? status.errorNumber : kMaintExitDamagedFile;
}

}  // namespace

void RestoreDay(PlayerRecord& r) {
  r.dailyTime = 1000;
  r.drinks = 0;
  r.righteousness = ClampRighteousness(r.righteousness);
  CapCongregation(r);
}

std::string BuildBulletin(const PlayerRoster& roster) {
  std::array<PlayerRecord, kMaxPlayers> order = roster.players;
  // Bubble passes that only ever lift a listed player over a lower street:
  // equal streets keep their slot order and empty slots never rise alone.
  for (bool swapped = true; swapped;) {
    swapped = false;
    for (std::size_t k = 1; k < order.size(); ++k) {
      if (IsListed(order[k]) && order[k].street > order[k - 1].street) {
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
    if (IsListed(order[k])) text += PlayerLine(static_cast<int>(k + 1), order[k]) + "\r\n";
  }
  return text;
}

int RunMaintenance(const std::filesystem::path& dir, std::ostream& err, StoreOptions options) {
  GameStore store(dir, options);
  StateStatus refused;
  bool read = false;
  const auto night = [&](Transaction& t) {
    read = true;
    if (refused = t.Require({kPlayerFile, kAbsenceFile}); !refused.ok) return Decision::kAbort;
    PlayerRoster& roster = t.state().roster;
    AbsenceRecord& absence = t.state().absence;

    for (int k = 1; k <= kMaxPlayers; ++k) {
      int16_t& days = absence.daysAway[static_cast<std::size_t>(k - 1)];
      if (days < absence.purgeAfterDays || IsBeingPlayed(t.visits(), roster.At(k), k)) continue;
      // The board is needed only when someone goes.
      if (refused = t.Require({kBoardFile}); !refused.ok) return Decision::kAbort;
      PurgePlayer(roster.At(k));
      days = 0;
      ClearMessagesFor(t.state().board, k);
    }

    for (int k = 1; k <= kMaxPlayers; ++k) {
      int16_t& days = absence.daysAway[static_cast<std::size_t>(k - 1)];
      days = IsEmptySlot(roster.At(k)) ? int16_t{0} : Wrap16(days + 1);
    }

    for (PlayerRecord& record : roster.players) RestoreDay(record);

    const std::string bulletin = BuildBulletin(roster);
    t.AddFile(kBulletinFile, std::vector<uint8_t>(bulletin.begin(), bulletin.end()));
    return Decision::kWrite;
  };
  // Finished visits' saves still in the folder are applied first: they
  // ended before the night.
  CommitReport report;
  const StateStatus status = store.Commit(night, &report);
  for (const std::string& save : report.refusedSaves) err << "pewmaint: " << save << '\n';
  if (!refused.ok) return Refuse(err, refused);
  if (status.lockBusy) {
    err << "pewmaint: " << status.Describe() << "; nothing was changed\n";
    return kMaintExitGameBusy;
  }
  // Before the files were read (the lock, a crashed program's set) nothing
  // was changed either.
  if (!status.ok && !read) return Refuse(err, status);
  if (!status.ok) {
    err << "pewmaint: " << status.Describe() << '\n';
    return status.errorNumber != 0 ? status.errorNumber : 1;
  }
  return 0;
}

}  // namespace pewq
