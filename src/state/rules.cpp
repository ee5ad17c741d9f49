#include "state/rules.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "state/presence.h"
#include "state/records.h"

namespace pewq {

void ScandalOnVictim(PlayerRecord& victim, int n, bool adult) {
  victim.scandals = Wrap16(victim.scandals + n);
  if (victim.scandals > kScandalBounds.max) victim.scandals = kScandalBounds.max;

  const int16_t r = victim.righteousness;
  if (adult) {
    // Always down, and only the floor: the adult edition has no cap at +1000.
    victim.righteousness = LowerRighteousness(r, 10 * n);
  } else {
    // Down when positive, else up, then held within both bounds.
    victim.righteousness = ClampRighteousness(Wrap16(r > 0 ? r - 10 * n : r + 10 * n));
  }

  const double cash = victim.cash.Value() - 1000.0 * n;
  victim.cash = Real48::FromDouble(cash < 0 ? 0 : cash);
  victim.members = Wrap16(victim.members - n);
  if (victim.members < 0) victim.members = 0;
}

int32_t ChurchRoom(const PlayerRecord& record) { return 10 * int32_t{record.churchStreet}; }

void CapCongregation(PlayerRecord& record) {
  // Compared in full width so a huge congregation cannot wrap past the test.
  const int32_t room = ChurchRoom(record);
  if (int32_t{record.members} + record.choir <= room) return;
  // A choir that alone fills the church (or a player without one) leaves no
  // room for members, not a negative number of them.
  const int32_t members = room - record.choir;
  record.members = members < 0 ? int16_t{0} : Wrap16(members);
}

std::string WholeDollars(double value, int width) {
  // std::round keeps the sign of zero, and printf shows it.
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%*.0f", width, std::round(value));
  return buffer;
}

std::string LastDigitSuffix(int n) {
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

std::string StreetMenuSuffix(int street) {
  if (street == 11 || street == 12 || street == 13) return "th";
  return LastDigitSuffix(street);
}

Name30 BlankName() { return Name30(std::string(30, ' ')); }

bool IsEmptySlot(const PlayerRecord& record) { return record.realName == BlankName(); }

bool IsListed(const PlayerRecord& record) { return !(record.handle == BlankName()); }

bool ShowsNothing(std::string_view text) {
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte != ' ' && byte != 0 && byte != 0xFF) return false;
  }
  return true;
}

void PurgePlayer(PlayerRecord& r) { ResetToFresh(r, FreshSource::kPurge); }

void ClearMessagesFor(MessageBoard& board, int playerNo) {
  for (MessageRecord& slot : board.slots) {
    if (slot.recipient != playerNo) continue;
    slot.recipient = 0;
    slot.text = " ";
  }
}

bool VisitPlays(const VisitInfo& visit, const PlayerRecord& record, int slot) {
  return visit.slot == slot || (IsSlotTaken(record) && visit.realName == record.realName);
}

bool IsBeingPlayed(const std::vector<VisitInfo>& visits, const PlayerRecord& record, int slot) {
  for (const VisitInfo& visit : visits) {
    if (VisitPlays(visit, record, slot)) return true;
  }
  return false;
}

int Winner(const StandingTable& standing) {
  int winner = 0;
  for (int k = 1; k <= kMaxPlayers; ++k) {
    if (standing.entries[static_cast<std::size_t>(k - 1)].winMark == kWinMark) winner = k;
  }
  return winner;
}

}  // namespace pewq
