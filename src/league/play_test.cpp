/*
 * Checks the byte form of the league's play records and the box that carries them out of a game.
 * The record tests pin one order to exact bytes, send the records there and back through their
 * encoder and decoder, then feed the decoders bodies that break one rule at a time. The box tests
 * do the same for a whole box and then go through a real GameStore, where entries join a commit
 * beside the game state and pile up until the box is read back.
 */
#include "league/play.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "setup/setup.h"
#include "tests/support/files.h"
#include "tests/support/game_files.h"

namespace pewq::league {
namespace {

TEST(PlayRecords, AnOrderIsTheDocumentedBytes) {
  Order o;
  // Eight different bytes, so the expected list shows the order: the lowest byte, 8, is written
  // first and the highest, 1, last.
  o.id = 0x0102030405060708ULL;
  o.kind = OrderKind::kSabotage;
  o.fromSlot = 3;
  o.fromHandle = "Bo";
  o.toSlot = 7;
  o.toHandle = "Al";
  o.whore = 10;
  // Written out by hand from doc/packet-format.md.
  const std::vector<uint8_t> expected = {8,  7, 6,   5,   4, 3, 2, 1,  // id
                                         1,                            // kind: sabotage
                                         3,  2, 'B', 'o',              // from
                                         7,  2, 'A', 'l',              // to
                                         10,                           // whore
                                         0};                           // no text
  // A round trip would still pass if encoder and decoder changed together; comparing with fixed
  // bytes catches a change of layout.
  EXPECT_EQ(EncodeOrder(o), expected);
}

TEST(PlayRecords, RoundTripEveryRecord) {
  // The handle holds a byte above 127 and the slot is 50, so both must survive. The escape ends at
  // 0x82 because m is not a hex digit.
  const Order letter{42, OrderKind::kLetter, 1, "Sister \x82mma", 50, "Bob", 0, "Hello there!"};
  EXPECT_EQ(DecodeOrder(EncodeOrder(letter)).value, letter);
  const Order spy{43, OrderKind::kSpy, 2, "Spy", 4, "Target", 0, ""};
  EXPECT_EQ(DecodeOrder(EncodeOrder(spy)).value, spy);
  // The half dollar shows that a loss of cash keeps its fraction.
  const Result scandal{42, Outcome::kScandal, 5, "Bob", 5, 4000.5, ""};
  EXPECT_EQ(DecodeResult(EncodeResult(scandal)).value, scandal);
  const Result bounce{42, Outcome::kBounced, 1, "Bob", 0, 0, "gone"};
  EXPECT_EQ(DecodeResult(EncodeResult(bounce)).value, bounce);
  const WinClaim claim{9, "Saint"};
  EXPECT_EQ(DecodeWinClaim(EncodeWinClaim(claim)).value, claim);
  const Winner winner{3, 9, "Saint", "Board B", 12};
  EXPECT_EQ(DecodeWinner(EncodeWinner(winner)).value, winner);
  const Reset reset{0xFEEDULL};
  EXPECT_EQ(DecodeReset(EncodeReset(reset)).value, reset);
  const SysopEdit edit{4, "Bob", "cash 1500 -> 8000"};
  EXPECT_EQ(DecodeSysopEdit(EncodeSysopEdit(edit)).value, edit);
}

TEST(PlayRecords, DecodersRefuseWhatBreaksTheRules) {
  // Starts from a valid sabotage and lets each case spoil it, so a refusal points at the rule
  // named in the case.
  auto order = [](auto change) {
    Order o{7, OrderKind::kSabotage, 1, "A", 2, "B", 3, ""};
    change(o);
    return EncodeOrder(o);
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> body;
  };
  const Case orders[] = {
      {"id 0", order([](Order& o) { o.id = 0; })},
      {"slot 0", order([](Order& o) { o.fromSlot = 0; })},
      {"slot 51", order([](Order& o) { o.toSlot = 51; })},
      {"an empty handle", order([](Order& o) { o.toHandle.clear(); })},
      {"a handle of 31", order([](Order& o) { o.fromHandle = std::string(31, 'x'); })},
      {"whore 0 in a sabotage", order([](Order& o) { o.whore = 0; })},
      {"whore 11", order([](Order& o) { o.whore = 11; })},
      {"a spy with a whore", order([](Order& o) { o.kind = OrderKind::kSpy; })},
      {"a letter without text", order([](Order& o) {
         // The base order has whore 3, which only suits a sabotage. The letter cases set it to 0
         // so that the text is what gets refused.
         o.kind = OrderKind::kLetter;
         o.whore = 0;
       })},
      {"a letter of 76", order([](Order& o) {
         o.kind = OrderKind::kLetter;
         o.whore = 0;
         o.text = std::string(76, 'x');
       })},
      {"a control character", order([](Order& o) {
         o.kind = OrderKind::kLetter;
         o.whore = 0;
         // The text is short and not empty, so only its escape byte can be at fault.
         o.text = "a\x1b[2Jb";
       })},
      {"kind 4", order([](Order& o) { o.kind = static_cast<OrderKind>(4); })},
  };
  for (const Case& c : orders) {
    EXPECT_FALSE(DecodeOrder(c.body).value) << c.what;
    // A valid spy order with one byte too many: a decoder has to use up the whole body, not just
    // find a good record at its start.
    std::vector<uint8_t> longer = EncodeOrder({7, OrderKind::kSpy, 1, "A", 2, "B", 0, ""});
    longer.push_back(0);
    EXPECT_FALSE(DecodeOrder(longer).value) << "a byte after the end";
  }
  EXPECT_FALSE(DecodeResult(EncodeResult({1, Outcome::kBounced, 1, "B", 0, 0, ""})).value)
      << "a bounce without a reason";
  EXPECT_FALSE(DecodeResult(EncodeResult({1, Outcome::kScandal, 1, "B", -1, 0, ""})).value)
      << "a loss below 0";
  EXPECT_FALSE(DecodeReset(EncodeReset({0})).value) << "game 0";
  EXPECT_FALSE(DecodeWinner(EncodeWinner({0, 1, "W", "B", 1})).value) << "node 0";
  EXPECT_FALSE(DecodeSysopEdit(EncodeSysopEdit({1, "B", ""})).value) << "an empty change";
}

TEST(LeagueBox, RoundTripsAndRefusesDamage) {
  Box box;
  box.gameId = 0xABCDEFULL;
  box.entries.push_back(OutgoingOrder(3, {9, OrderKind::kSpy, 1, "A", 2, "B", 0, ""}));
  // The body is three arbitrary bytes, since the box carries bodies without decoding them.
  box.entries.push_back({BoxEntry::Kind::kSettled, 77, 0, 0, {1, 2, 3}});
  const std::vector<uint8_t> bytes = EncodeBox(box);
  EXPECT_EQ(DecodeBox(bytes).value, box);
  // Flips one bit in every seventh byte. Such a flip can leave a plausible value, as 'A' turning
  // into 'a', so the box must notice more than fields out of range.
  for (std::size_t i = 0; i < bytes.size(); i += 7) {
    std::vector<uint8_t> damaged = bytes;
    damaged[i] ^= 0x20;
    EXPECT_FALSE(DecodeBox(damaged).value) << "a changed byte " << i;
  }
  EXPECT_FALSE(DecodeBox(std::vector<uint8_t>(bytes.begin(), bytes.end() - 1)).value);
}

TEST(LeagueBox, EntriesGoInTheSameSetAsTheChange) {
  testing::TempDir dir;
  ASSERT_TRUE(testing::SaveGame(dir.path(), FreshGame(30)).ok);
  GameStore store(dir.path());
  const Order order{5, OrderKind::kSabotage, 1, "A", 2, "B", 4, ""};
  ASSERT_TRUE(store
                  .Commit([&](Transaction& t) {
                    // The first commit changes a player as well as the box; the second adds to the
                    // box alone and must keep the entry already there.
                    t.state().roster.At(1).dailyTime = 985;
                    EXPECT_TRUE(AddToBox(t, {OutgoingOrder(3, order)}).ok);
                    return Decision::kWrite;
                  })
                  .ok);
  ASSERT_TRUE(store
                  .Commit([&](Transaction& t) {
                    EXPECT_TRUE(AddToBox(t, {OutgoingOrder(4, order)}).ok);
                    return Decision::kWrite;
                  })
                  .ok);
  const std::optional<Box> box = PeekBox(dir.path());
  ASSERT_TRUE(box);
  ASSERT_EQ(box->entries.size(), 2u);
  EXPECT_EQ(box->entries[0].destination, 3);
  EXPECT_EQ(box->entries[1].destination, 4);
  EXPECT_EQ(DecodeOrder(box->entries[0].body).value, order);

  // A damaged box stops the change that would add to it, naming the file.
  testing::WriteBytes(dir.path() / kLeagueBoxFile, {'P', 'E', 'W'});
  // Declared outside the lambda so that the refusal outlives the transaction. Commit itself still
  // reports ok, because an abort is a decision and not a failure.
  StateStatus refused;
  ASSERT_TRUE(store
                  .Commit([&](Transaction& t) {
                    refused = AddToBox(t, {OutgoingOrder(3, order)});
                    return Decision::kAbort;
                  })
                  .ok);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.file, kLeagueBoxFile);
}

}  // namespace
}  // namespace pewq::league
