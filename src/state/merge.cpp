#include "state/merge.h"

#include <array>
#include <cstddef>

#include "state/codec.h"
#include "state/rules.h"

namespace pewq {

namespace {

// Counts merged by difference, with the bounds the actions keep.
struct CountField {
  int16_t PlayerRecord::*field;
  Bounds bounds;
};
constexpr CountField kCounts[] = {
    {&PlayerRecord::members, kMemberBounds},
    {&PlayerRecord::choir, kChoirBounds},
    {&PlayerRecord::radioHours, {}},
    {&PlayerRecord::tvHours, {}},
    {&PlayerRecord::scandals, kScandalBounds},
    {&PlayerRecord::righteousness, kRighteousnessBounds},
    {&PlayerRecord::dailyTime, {}},
    {&PlayerRecord::drinks, kDrinkBounds},
};

// Values that take the visit's value where the visit changed them.
constexpr int16_t PlayerRecord::*kValues[] = {
    &PlayerRecord::street,      &PlayerRecord::churchStreet, &PlayerRecord::bestItem,
    &PlayerRecord::serviceMood, &PlayerRecord::reserved,
};

// current + (mine - base). A bound is applied again only where the visit
// kept it: its change went that way and its own value is within the bound.
// So a value stored out of range stays when the visit left it alone, and a
// bound the visit's action never applied is not invented.
template <typename T>
T ByDifference(T current, T base, T mine, T low, T high) {
  T merged = current + (mine - base);
  if (mine < base && merged < low && mine >= low) merged = low;
  if (mine > base && merged > high && mine <= high) merged = high;
  return merged;
}

template <typename T>
T WhereChanged(const T& current, const T& base, const T& mine) {
  return mine == base ? current : mine;
}

template <std::size_t N>
void TextWhereChanged(ShortString<N>& current, const ShortString<N>& base,
                      const ShortString<N>& mine) {
  if (!mine.SameBytes(base)) current = mine;
}

Real48 CashByDifference(const Real48& current, const Real48& base, const Real48& mine) {
  if (mine.Bytes() == base.Bytes()) return current;
  if (current.Bytes() == base.Bytes()) return mine;
  // Every Real48 is an exact double; the sum is rounded to Real48 once.
  return Real48::FromDouble(
      ByDifference(current.Value(), base.Value(), mine.Value(), kMinCash, 1e300));
}

std::array<uint8_t, kPlayerRecordSize> Bytes(const PlayerRecord& record) {
  std::array<uint8_t, kPlayerRecordSize> bytes{};
  EncodePlayerRecord(record, bytes.data());
  return bytes;
}

bool SameHolder(const PlayerRecord& current, const PlayerRecord& base) {
  return current.realName == base.realName;
}

bool SameMessage(const MessageRecord& a, const MessageRecord& b) {
  return a.recipient == b.recipient && a.text.SameBytes(b.text);
}

void MergeRecord(PlayerRecord& current, const PlayerRecord& base, const PlayerRecord& mine) {
  for (const CountField& f : kCounts) {
    current.*f.field = Hold16(ByDifference<int64_t>(current.*f.field, base.*f.field, mine.*f.field,
                                                    f.bounds.min, f.bounds.max));
  }
  for (int16_t PlayerRecord::*field : kValues) {
    current.*field = WhereChanged(current.*field, base.*field, mine.*field);
  }
  current.cash = CashByDifference(current.cash, base.cash, mine.cash);
  TextWhereChanged(current.realName, base.realName, mine.realName);
  TextWhereChanged(current.handle, base.handle, mine.handle);
  TextWhereChanged(current.churchName, base.churchName, mine.churchName);
}

bool SlotChanged(const GameState& base, const GameState& mine, int k) {
  const std::size_t i = static_cast<std::size_t>(k - 1);
  return Bytes(base.roster.At(k)) != Bytes(mine.roster.At(k)) ||
         base.absence.daysAway[i] != mine.absence.daysAway[i] ||
         base.standing.entries[i].winMark != mine.standing.entries[i].winMark ||
         base.standing.entries[i].reserved != mine.standing.entries[i].reserved;
}

// The slot's own entries outside its record.
void MergeSlotEntries(GameState& current, const GameState& base, const GameState& mine, int k) {
  const std::size_t i = static_cast<std::size_t>(k - 1);
  current.absence.daysAway[i] =
      WhereChanged(current.absence.daysAway[i], base.absence.daysAway[i], mine.absence.daysAway[i]);
  StandingEntry& now = current.standing.entries[i];
  now.winMark =
      WhereChanged(now.winMark, base.standing.entries[i].winMark, mine.standing.entries[i].winMark);
  now.reserved = WhereChanged(now.reserved, base.standing.entries[i].reserved,
                              mine.standing.entries[i].reserved);
}

bool IsPlayerNo(int k) { return k >= 1 && k <= kMaxPlayers; }

}  // namespace

MergeReport MergeVisit(GameState& current, const GameState& base, const GameState& mine,
                       int playerNo) {
  MergeReport report;
  // Who holds each slot is judged on the files as they were before this
  // merge: the visit's own enrolment must not void its posts to itself.
  // A slot the visit enrolled into that another visit of the same caller
  // (a second node) enrolled into first still holds the same player.
  std::array<bool, kMaxPlayers + 1> same_holder{};
  for (int k = 1; k <= kMaxPlayers; ++k) {
    const PlayerRecord& now = current.roster.At(k);
    const PlayerRecord& was = base.roster.At(k);
    same_holder[static_cast<std::size_t>(k)] =
        SameHolder(now, was) || (IsEmptySlot(was) && now.realName == mine.roster.At(k).realName);
  }
  for (int k = 1; k <= kMaxPlayers; ++k) {
    if (!SlotChanged(base, mine, k)) continue;
    if (!same_holder[static_cast<std::size_t>(k)]) {
      report.droppedSlots.push_back(k);
      if (k == playerNo) report.ownSlotDropped = true;
      continue;
    }
    MergeRecord(current.roster.At(k), base.roster.At(k), mine.roster.At(k));
    MergeSlotEntries(current, base, mine, k);
  }
  current.absence.purgeAfterDays = WhereChanged(
      current.absence.purgeAfterDays, base.absence.purgeAfterDays, mine.absence.purgeAfterDays);

  // Messages the visit read (or overwrote) go only if they are still there;
  // someone else's change to the slot wins. The files keep no identity of
  // a message: one of the caller's that is gone now was read by another
  // visit of the same caller, so the caller's others that look unchanged
  // may be newer ones of the same text in the same slots (the lowest free
  // slots). Those stay: a message shown twice rather than one lost.
  auto& now = current.board.slots;
  const auto& was = base.board.slots;
  const auto& posted = mine.board.slots;
  auto freed_here = [&](std::size_t i) {
    return !SameMessage(posted[i], was[i]) && was[i].recipient != 0;
  };
  bool read_elsewhere = false;
  for (std::size_t i = 0; i < now.size(); ++i) {
    if (freed_here(i) && was[i].recipient == playerNo && !SameMessage(now[i], was[i])) {
      read_elsewhere = true;
    }
  }
  for (std::size_t i = 0; i < now.size(); ++i) {
    if (!freed_here(i) || !SameMessage(now[i], was[i])) continue;
    if (read_elsewhere && was[i].recipient == playerNo) continue;
    now[i].recipient = 0;
  }
  // Then the visit's posts, in slot order, each where the board's slot rule
  // puts it now. In slot order because the visit's own posts went to ever
  // higher free slots: replayed onto its own board they land where they were.
  for (std::size_t i = 0; i < now.size(); ++i) {
    if (SameMessage(posted[i], was[i]) || posted[i].recipient == 0) continue;
    const int to = posted[i].recipient;
    if (IsPlayerNo(to) && !same_holder[static_cast<std::size_t>(to)]) {
      ++report.droppedPosts;
      continue;
    }
    now[static_cast<std::size_t>(FindFreeMessageSlot(current.board) - 1)] = posted[i];
  }
  return report;
}

MergeReport ApplySave(GameState& current, const VisitSave& save) {
  GameState merged = current;
  MergeReport report = MergeVisit(merged, save.base, save.mine, save.playerNo);
  if (report.ownSlotDropped) return report;
  if (save.markPresent) merged.absence.daysAway[static_cast<std::size_t>(save.playerNo - 1)] = 0;
  current = merged;
  return report;
}

void RefreshVisit(const GameState& current, GameState& base, GameState& mine, int playerNo) {
  for (int k = 1; k <= kMaxPlayers; ++k) {
    if (k == playerNo) continue;
    const std::size_t i = static_cast<std::size_t>(k - 1);
    if (SameHolder(current.roster.At(k), base.roster.At(k))) {
      PlayerRecord merged = current.roster.At(k);
      MergeRecord(merged, base.roster.At(k), mine.roster.At(k));
      mine.roster.At(k) = merged;
      mine.absence.daysAway[i] = WhereChanged(current.absence.daysAway[i], base.absence.daysAway[i],
                                              mine.absence.daysAway[i]);
      const StandingEntry& now = current.standing.entries[i];
      const StandingEntry& was = base.standing.entries[i];
      StandingEntry& mark = mine.standing.entries[i];
      mark.winMark = WhereChanged(now.winMark, was.winMark, mark.winMark);
      mark.reserved = WhereChanged(now.reserved, was.reserved, mark.reserved);
    } else {
      // Another player now: what the visit meant for the old one is void,
      // messages included (a message it read in that slot stays read).
      mine.roster.At(k) = current.roster.At(k);
      mine.absence.daysAway[i] = current.absence.daysAway[i];
      mine.standing.entries[i] = current.standing.entries[i];
      for (std::size_t s = 0; s < mine.board.slots.size(); ++s) {
        MessageRecord& post = mine.board.slots[s];
        const MessageRecord& was = base.board.slots[s];
        if (post.recipient != k || SameMessage(post, was)) continue;
        const bool read = was.recipient != 0;
        post = was;
        if (read) post.recipient = 0;
      }
    }
    base.roster.At(k) = current.roster.At(k);
    base.absence.daysAway[i] = current.absence.daysAway[i];
    base.standing.entries[i] = current.standing.entries[i];
  }
}

}  // namespace pewq
