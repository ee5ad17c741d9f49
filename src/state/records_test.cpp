#include "state/records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "state/codec.h"
#include "tests/support/files.h"
#include "tests/support/game_files.h"

namespace pewq {
namespace {

std::vector<uint8_t> Encoded(const PlayerRecord& record) {
  std::vector<uint8_t> bytes(kPlayerRecordSize);
  EncodePlayerRecord(record, bytes.data());
  return bytes;
}

using testing::FreshSlotBytes;

TEST(RecordsTest, FreshRecordBytes) {
  EXPECT_EQ(Encoded(FreshPlayerRecord(FreshSource::kSetup)), FreshSlotBytes(49));
  EXPECT_EQ(Encoded(FreshPlayerRecord(FreshSource::kPurge)), FreshSlotBytes(30));
}

TEST(RecordsTest, EmptySlotIsExactlyThirtySpaces) {
  const struct {
    std::string name;
    bool empty;
  } kCases[] = {
      {std::string(30, ' '), true},  {std::string(35, ' '), true},  // cut to 30 on assignment
      {std::string(29, ' '), false}, {"", false},
      {"John Smith", false},
  };
  for (const auto& c : kCases) {
    PlayerRecord record = FreshPlayerRecord(FreshSource::kSetup);
    record.realName = c.name;
    EXPECT_EQ(IsEmptySlot(record), c.empty) << '"' << c.name << '"';
  }
  EXPECT_FALSE(IsEmptySlot(PlayerRecord{}));  // a default record is not a real slot
  EXPECT_TRUE(IsEmptySlot(FreshPlayerRecord(FreshSource::kPurge)));
}

TEST(RecordsTest, NamesCompareExactlyAndAreCutToCapacity) {
  EXPECT_FALSE(Name30("John Smith") == Name30("john smith"));
  EXPECT_FALSE(Name30("John Smith") == Name30("John Smith "));
  EXPECT_EQ(Name30(std::string(31, 'x') + "yz").str(), std::string(30, 'x'));
}

TEST(RecordsTest, BytesPastTheLengthSurviveARoundTrip) {
  std::vector<uint8_t> bytes = FreshSlotBytes(49);
  bytes[1 + 20] = 0xAB;  // inside realName, past a later shorter length
  bytes[0] = 20;
  PlayerRecord record = DecodePlayerRecord(bytes.data());
  EXPECT_EQ(record.realName.str(), std::string(20, ' '));
  EXPECT_EQ(Encoded(record), bytes);
  record.handle = "Rev";  // a shorter value overwrites only its own bytes
  std::vector<uint8_t> expected = bytes;
  expected[31] = 3;
  expected[32] = 'R';
  expected[33] = 'e';
  expected[34] = 'v';
  EXPECT_EQ(Encoded(record), expected);
}

TEST(RecordsTest, StoredLengthBeyondCapacityIsClamped) {
  std::vector<uint8_t> bytes = FreshSlotBytes(49);
  bytes[0] = 200;
  EXPECT_EQ(DecodePlayerRecord(bytes.data()).realName.size(), 30u);
}

TEST(MessageBoardTest, PostsIntoTheLowestFreeSlot) {
  MessageBoard board;
  EXPECT_EQ(FindFreeMessageSlot(board), 1);
  board.slots[0].recipient = 3;
  board.slots[1].recipient = 4;
  board.slots[3].recipient = 5;
  PostMessage(board, 7, "Preacher spied on you.");
  EXPECT_EQ(board.slots[2].recipient, 7);
  EXPECT_EQ(board.slots[2].text.str(), "Preacher spied on you.");
  EXPECT_EQ(FindFreeMessageSlot(board), 5);
  board.slots[0].recipient = 0;  // a freed slot is reused first
  EXPECT_EQ(FindFreeMessageSlot(board), 1);
}

TEST(MessageBoardTest, LongTextIsCutTo75) {
  MessageBoard board;
  PostMessage(board, 2, std::string(75, 'a') + "bcd");
  EXPECT_EQ(board.slots[0].text.str(), std::string(75, 'a'));
}

TEST(MessageBoardTest, FullBoardReplacesOnlyTheLastSlot) {
  MessageBoard board;
  for (int i = 0; i < kMessageSlots; ++i) {
    board.slots[static_cast<std::size_t>(i)].recipient = static_cast<int16_t>(1 + i % 50);
    board.slots[static_cast<std::size_t>(i)].text = "line " + std::to_string(i + 1);
  }
  EXPECT_EQ(FindFreeMessageSlot(board), 400);
  PostMessage(board, 9, "first");
  PostMessage(board, 8, "second");
  for (int i = 0; i < kMessageSlots - 1; ++i) {
    ASSERT_EQ(board.slots[static_cast<std::size_t>(i)].text.str(), "line " + std::to_string(i + 1));
    ASSERT_EQ(board.slots[static_cast<std::size_t>(i)].recipient, 1 + i % 50);
  }
  EXPECT_EQ(board.slots[399].recipient, 8);
  EXPECT_EQ(board.slots[399].text.str(), "second");
}

}  // namespace
}  // namespace pewq
