#include "state/records.h"

#include <string>

namespace pewq {

void ResetToFresh(PlayerRecord& record, FreshSource source) {
  record.realName = BlankName();
  record.handle = BlankName();
  record.reserved = 0;
  record.street = 1;
  record.churchStreet = 0;
  record.members = 0;
  record.radioHours = 0;
  record.tvHours = 0;
  record.bestItem = 0;
  record.scandals = 0;
  record.choir = 0;
  record.cash = Real48::FromDouble(1500);
  // The setup program and the nightly purge have always written different
  // blank church names; both are kept so their files stay byte-identical.
  record.churchName.Assign(std::string(source == FreshSource::kSetup ? 49 : 30, ' '));
  record.righteousness = 0;
  record.dailyTime = 1000;
  record.serviceMood = 0;
  record.drinks = 0;
}

PlayerRecord FreshPlayerRecord(FreshSource source) {
  PlayerRecord record;
  ResetToFresh(record, source);
  return record;
}

int FindFreeMessageSlot(const MessageBoard& board) {
  for (int slot = 1; slot <= kMessageSlots; ++slot) {
    if (board.slots[static_cast<std::size_t>(slot - 1)].recipient == 0) return slot;
  }
  // A full board: the newest line overwrites the last slot.
  return kMessageSlots;
}

void PostMessage(MessageBoard& board, int playerNo, std::string_view text) {
  MessageRecord& slot = board.slots[static_cast<std::size_t>(FindFreeMessageSlot(board) - 1)];
  slot.recipient = static_cast<int16_t>(playerNo);
  slot.text.Assign(text);
}

}  // namespace pewq
