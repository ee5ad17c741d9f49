#include "state/codec.h"

#include <algorithm>

namespace pewq {

namespace po = player_offset;

void EncodePlayerRecord(const PlayerRecord& r, uint8_t* out) {
  r.realName.Encode(out + po::kRealName);
  r.handle.Encode(out + po::kHandle);
  PutInt16(out + po::kReserved, r.reserved);
  PutInt16(out + po::kStreet, r.street);
  PutInt16(out + po::kChurchStreet, r.churchStreet);
  PutInt16(out + po::kMembers, r.members);
  PutInt16(out + po::kRadioHours, r.radioHours);
  PutInt16(out + po::kTvHours, r.tvHours);
  PutInt16(out + po::kBestItem, r.bestItem);
  PutInt16(out + po::kScandals, r.scandals);
  PutInt16(out + po::kChoir, r.choir);
  std::copy(r.cash.Bytes().begin(), r.cash.Bytes().end(), out + po::kCash);
  r.churchName.Encode(out + po::kChurchName);
  PutInt16(out + po::kRighteousness, r.righteousness);
  PutInt16(out + po::kDailyTime, r.dailyTime);
  PutInt16(out + po::kServiceMood, r.serviceMood);
  PutInt16(out + po::kDrinks, r.drinks);
}

PlayerRecord DecodePlayerRecord(const uint8_t* in) {
  PlayerRecord r;
  r.realName = Name30::Decode(in + po::kRealName);
  r.handle = Name30::Decode(in + po::kHandle);
  r.reserved = GetInt16(in + po::kReserved);
  r.street = GetInt16(in + po::kStreet);
  r.churchStreet = GetInt16(in + po::kChurchStreet);
  r.members = GetInt16(in + po::kMembers);
  r.radioHours = GetInt16(in + po::kRadioHours);
  r.tvHours = GetInt16(in + po::kTvHours);
  r.bestItem = GetInt16(in + po::kBestItem);
  r.scandals = GetInt16(in + po::kScandals);
  r.choir = GetInt16(in + po::kChoir);
  std::array<uint8_t, 6> cash{};
  std::copy(in + po::kCash, in + po::kCash + 6, cash.begin());
  r.cash = Real48::FromBytes(cash);
  r.churchName = ShortString<60>::Decode(in + po::kChurchName);
  r.righteousness = GetInt16(in + po::kRighteousness);
  r.dailyTime = GetInt16(in + po::kDailyTime);
  r.serviceMood = GetInt16(in + po::kServiceMood);
  r.drinks = GetInt16(in + po::kDrinks);
  return r;
}

std::vector<uint8_t> EncodeRoster(const PlayerRoster& roster) {
  std::vector<uint8_t> out(kRosterSize);
  for (std::size_t k = 0; k < roster.players.size(); ++k) {
    EncodePlayerRecord(roster.players[k], out.data() + k * kPlayerRecordSize);
  }
  return out;
}

PlayerRoster DecodeRoster(std::span<const uint8_t, kRosterSize> in) {
  PlayerRoster roster;
  for (std::size_t k = 0; k < roster.players.size(); ++k) {
    roster.players[k] = DecodePlayerRecord(in.data() + k * kPlayerRecordSize);
  }
  return roster;
}

std::vector<uint8_t> EncodeAbsence(const AbsenceRecord& absence) {
  std::vector<uint8_t> out(kAbsenceSize);
  PutInt16(out.data(), absence.purgeAfterDays);
  for (std::size_t k = 0; k < absence.daysAway.size(); ++k) {
    PutInt16(out.data() + 2 + 2 * k, absence.daysAway[k]);
  }
  return out;
}

AbsenceRecord DecodeAbsence(std::span<const uint8_t, kAbsenceSize> in) {
  AbsenceRecord absence;
  absence.purgeAfterDays = GetInt16(in.data());
  for (std::size_t k = 0; k < absence.daysAway.size(); ++k) {
    absence.daysAway[k] = GetInt16(in.data() + 2 + 2 * k);
  }
  return absence;
}

std::vector<uint8_t> EncodeStanding(const StandingTable& standing) {
  std::vector<uint8_t> out(kStandingSize);
  for (std::size_t k = 0; k < standing.entries.size(); ++k) {
    PutInt16(out.data() + 4 * k, standing.entries[k].winMark);
    PutInt16(out.data() + 4 * k + 2, standing.entries[k].reserved);
  }
  return out;
}

StandingTable DecodeStanding(std::span<const uint8_t, kStandingSize> in) {
  StandingTable standing;
  for (std::size_t k = 0; k < standing.entries.size(); ++k) {
    standing.entries[k].winMark = GetInt16(in.data() + 4 * k);
    standing.entries[k].reserved = GetInt16(in.data() + 4 * k + 2);
  }
  return standing;
}

std::vector<uint8_t> EncodeBoard(const MessageBoard& board) {
  std::vector<uint8_t> out(kBoardSize);
  for (std::size_t i = 0; i < board.slots.size(); ++i) {
    uint8_t* slot = out.data() + i * kMessageRecordSize;
    PutInt16(slot, board.slots[i].recipient);
    board.slots[i].text.Encode(slot + 2);
  }
  return out;
}

MessageBoard DecodeBoard(std::span<const uint8_t, kBoardSize> in) {
  MessageBoard board;
  for (std::size_t i = 0; i < board.slots.size(); ++i) {
    const uint8_t* slot = in.data() + i * kMessageRecordSize;
    board.slots[i].recipient = GetInt16(slot);
    board.slots[i].text = ShortString<kMessageLength>::Decode(slot + 2);
  }
  return board;
}

}  // namespace pewq
