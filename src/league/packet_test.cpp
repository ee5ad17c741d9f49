/*
 * Checks the league's packet format from both ends: literal header bytes, round trips, and damaged
 * input that must be refused with a telling message. The fixture starts the crypto library once,
 * then lends its tests a sample header and sample standings to copy and bend. A typical test
 * builds a packet with EncodePacket under a fresh key, then hands the bytes to DecodePacket or
 * SignatureHolds, and the record bodies to their own decoders. Several tests count offsets by
 * hand, so a change of field width or order means counting them again.
 */
#include "league/packet.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace pewq::league {
namespace {

class PacketTest : public ::testing::Test {
 protected:
  // Keys and signatures need the crypto library, so it is started once, ahead of the suite's first
  // test.
  static void SetUpTestSuite() { ASSERT_TRUE(InitCrypto()); }

  static Header SampleHeader() {
    Header h;
    h.league = 77;
    // Eight different bytes, so a wrong byte order shows in the encoded header.
    h.gameId = 0x0102030405060708ULL;
    h.origin = 2;
    h.destination = 0;
    h.sequence = 5;
    h.leagueDay = 12;
    h.settings = HashSettings("general", kRulesVersion);
    // Pairs of node and sequence. Nodes must ascend and sequences be above 0, or DecodePacket
    // refuses packets built from this header.
    h.acks = {{1, 9}, {3, 4}};
    return h;
  }

  // The body tests edit the first player's bytes at counted offsets, so the lengths of its handle
  // and church name matter.
  static Standings SampleStandings() {
    Standings s;
    StandingsPlayer p;
    p.slot = 3;
    p.handle = "Brother Bob";
    p.churchName = "First Church of Cash";
    p.street = 12;
    p.churchStreet = 12;
    p.members = 80;
    p.choir = 7;
    p.cash = 12345.75;
    p.righteousness = -20;
    p.scandals = 2;
    p.bestItem = 4;
    s.players.push_back(p);
    // p is reused: the second player keeps the first one's church, streets, cash and the rest, and
    // differs in slot, handle and winner mark.
    p.slot = 9;
    p.handle = "Sister \x82mma";  // code page 437 travels as it is
    p.winner = true;
    s.players.push_back(p);
    return s;
  }
};

// Compares with literal bytes because a round trip would still pass if the encoder and decoder
// shared a mistake.
TEST_F(PacketTest, EncodesTheDocumentedHeaderBytes) {
  const SecretKey key = NewSecretKey();
  Header h = SampleHeader();
  h.acks = {{1, 0x0A0B}};
  const std::vector<uint8_t> bytes = EncodePacket(h, {}, key);
  // Written out by hand from doc/packet-format.md.
  const std::vector<uint8_t> expected_start = {
      'P', 'E', 'W', 'Q', 'L', 'E', 'A', 'G',  // magic
      1,   0,                                  // protocol version
      0,   0,                                  // flags
      77,  0,   0,   0,                        // league
      8,   7,   6,   5,   4,   3,   2,   1,    // game id
      2,   0,                                  // origin
      0,   0,                                  // destination
      5,   0,   0,   0,   0,   0,   0,   0,    // sequence
      12,  0,   0,   0,                        // league day
  };
  // The comparison below reads as many bytes as expected_start has, so a shorter packet must stop
  // the test here.
  ASSERT_GE(bytes.size(), expected_start.size());
  EXPECT_TRUE(std::equal(expected_start.begin(), expected_start.end(), bytes.begin()));
  // The fields up to the league day fill 40 bytes and the settings hash 16, so the ack count
  // starts at byte 56.
  const std::size_t acks_at = 40 + 16;
  EXPECT_TRUE(std::equal(h.settings.begin(), h.settings.end(), bytes.begin() + 40));
  const std::vector<uint8_t> tail = {1, 0,                                // one ack
                                     1, 0, 0x0B, 0x0A, 0, 0, 0, 0, 0, 0,  // node 1, 0x0A0B
                                     0, 0};                               // no records
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), bytes.begin() + acks_at));
  // With no records, 14 bytes follow the first 56 (two counts of 2 and one ack of 10), then the
  // signature and nothing else.
  EXPECT_EQ(bytes.size(), acks_at + tail.size() + kSignatureSize);
  EXPECT_TRUE(SignatureHolds(bytes, PublicKeyOf(key)));
}

TEST_F(PacketTest, RoundTripsEveryRecord) {
  const SecretKey key = NewSecretKey();
  NodeList nodes;
  nodes.nodes = {{1, "77:1/1@pewnet", "Hub BBS", PublicKeyOf(key)},
                 {2, "77:1/2@pewnet", "Member \x8E", PublicKey{}}};
  // The checks below index the decoded records in this order.
  const std::vector<Record> records = {
      EncodeStandings(SampleStandings()), EncodeNews(News{{"Brother Bob won the game!"}}),
      EncodeNodeList(nodes), EncodeSettings(Settings{"Pew League", "adult", 1}),
      EncodeWelcome(Welcome{2, {{1, 4}, {3, 7}}})};
  const std::vector<uint8_t> bytes = EncodePacket(SampleHeader(), records, key);

  const DecodedPacket decoded = DecodePacket(bytes);
  // Stops before the empty packet would be dereferenced, and prints the decoder's reason.
  ASSERT_TRUE(decoded.packet) << decoded.error;
  const Packet& p = *decoded.packet;
  EXPECT_EQ(p.header.league, 77u);
  EXPECT_EQ(p.header.gameId, 0x0102030405060708ULL);
  EXPECT_EQ(p.header.acks, SampleHeader().acks);
  ASSERT_EQ(p.records.size(), 5u);
  EXPECT_EQ(DecodeStandings(p.records[0].body).value->players, SampleStandings().players);
  EXPECT_EQ(DecodeNews(p.records[1].body).value->lines[0], "Brother Bob won the game!");
  EXPECT_EQ(DecodeNodeList(p.records[2].body).value->nodes, nodes.nodes);
  EXPECT_EQ(DecodeSettings(p.records[3].body).value->edition, "adult");
  EXPECT_EQ(DecodeWelcome(p.records[4].body).value->base, (std::vector<Ack>{{1, 4}, {3, 7}}));
}

TEST_F(PacketTest, SignatureCoversEveryByteAndOnlyTheRightKey) {
  const SecretKey key = NewSecretKey();
  const std::vector<uint8_t> bytes =
      EncodePacket(SampleHeader(), {EncodeStandings(SampleStandings())}, key);
  EXPECT_TRUE(SignatureHolds(bytes, PublicKeyOf(key)));
  EXPECT_FALSE(SignatureHolds(bytes, PublicKeyOf(NewSecretKey())));
  // Flips the lowest bit of bytes 0, 7, 14 and so on, each in a fresh copy, so a failure points to
  // one changed byte.
  for (std::size_t i = 0; i < bytes.size(); i += 7) {
    std::vector<uint8_t> changed = bytes;
    changed[i] ^= 0x01;
    EXPECT_FALSE(SignatureHolds(changed, PublicKeyOf(key))) << "byte " << i;
  }
}

// ninja's rule for a file format: every prefix of a valid file is a clean
// error, never a crash or a packet.
TEST_F(PacketTest, EveryTruncationIsACleanError) {
  const std::vector<uint8_t> bytes =
      EncodePacket(SampleHeader(), {EncodeStandings(SampleStandings()), EncodeNews(News{{"a"}})},
                   NewSecretKey());
  // Starts at the empty input and ends one byte short, since the whole packet is valid.
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    const DecodedPacket d = DecodePacket({bytes.data(), n});
    EXPECT_FALSE(d.packet) << "prefix of " << n << " bytes";
    EXPECT_FALSE(d.error.empty());
  }
}

// Each table case breaks one rule of a valid packet and signs the result, so the signature is not
// what is wrong. EncodePacket must write these values as given: refusing them is the decoder's
// work.
TEST_F(PacketTest, RefusesWhatBreaksTheBounds) {
  const SecretKey key = NewSecretKey();
  struct Case {
    const char* name;
    std::function<void(Header&, std::vector<Record>&)> change;
    const char* error;
  };
  const Case cases[] = {
      {"origin 0", [](Header& h, auto&) { h.origin = 0; }, "comes from node 0"},
      {"origin past the limit", [](Header& h, auto&) { h.origin = 4096; }, "comes from node 4096"},
      {"destination past the limit", [](Header& h, auto&) { h.destination = 5000; },
       "goes to node 5000"},
      {"acks out of order",
       [](Header& h, auto&) {
         h.acks = {{3, 1}, {2, 1}};
       },
       "not in ascending node order"},
      {"ack of sequence 0",
       [](Header& h, auto&) {
         h.acks = {{3, 0}};
       },
       "sequence 0"},
      {"records without a sequence", [](Header& h, auto&) { h.sequence = 0; },
       "records without a sequence number"},
      {"too many records",
       [](Header&, std::vector<Record>& r) { r.assign(65, EncodeNews(News{{"x"}})); },
       "65 records"},
  };
  for (const Case& c : cases) {
    // Built anew for each case, so no change carries over. The case with sequence 0 needs the
    // record here, because it is records without a sequence that are refused.
    Header h = SampleHeader();
    std::vector<Record> records = {EncodeNews(News{{"x"}})};
    c.change(h, records);
    const DecodedPacket d = DecodePacket(EncodePacket(h, records, key));
    EXPECT_FALSE(d.packet) << c.name;
    // Matches part of the message, so a case cannot pass by being refused for another reason.
    EXPECT_NE(d.error.find(c.error), std::string::npos) << c.name << ": " << d.error;
  }

  // A record length past the end, written by hand.
  std::vector<uint8_t> bytes = EncodePacket(SampleHeader(), {EncodeNews(News{{"x"}})}, key);
  // Byte 84: the first 56 bytes, the ack count, two acks of 10 bytes, the record count, and four
  // bytes of the record ahead of its length. Both length bytes become 0xFF, which reads as 65535.
  const std::size_t length_at = 56 + 2 + 2 * 10 + 2 + 4;
  bytes[length_at] = 0xFF;
  bytes[length_at + 1] = 0xFF;
  EXPECT_NE(DecodePacket(bytes).error.find("claiming 65535 bytes"), std::string::npos)
      << DecodePacket(bytes).error;

  std::vector<uint8_t> other_version = EncodePacket(SampleHeader(), {}, key);
  // Byte 8 follows the magic and is the low byte of the version. The signature no longer holds,
  // but DecodePacket takes no key and judges the form alone.
  other_version[8] = 2;
  EXPECT_NE(DecodePacket(other_version).error.find("protocol version 2"), std::string::npos);
  EXPECT_NE(DecodePacket(std::vector<uint8_t>(100, 'x')).error.find("not a league packet"),
            std::string::npos);
  // These zeros lack the magic too, so this message shows that the size is judged before the
  // content.
  EXPECT_NE(DecodePacket(std::vector<uint8_t>(kMaxPacketSize + 1, 0)).error.find("over the limit"),
            std::string::npos);
}

TEST_F(PacketTest, RecordDecodersRefuseBadBodies) {
  struct Case {
    const char* name;
    std::vector<uint8_t> body;
    std::function<std::string(std::span<const uint8_t>)> decode;
    const char* error;
  };
  // The decoders return different types; reducing each to its error text lets one table hold them.
  auto standings = [](std::span<const uint8_t> b) { return DecodeStandings(b).error; };
  auto news = [](std::span<const uint8_t> b) { return DecodeNews(b).error; };
  auto nodes = [](std::span<const uint8_t> b) { return DecodeNodeList(b).error; };
  std::vector<uint8_t> good = EncodeStandings(SampleStandings()).body;
  std::vector<uint8_t> trailing = good;
  trailing.push_back(0);
  std::vector<uint8_t> control = EncodeNews(News{{"a\x1b[2Jb"}}).body;
  std::vector<uint8_t> long_handle = good;
  // One over the limit of 30. Enough bytes follow for a text of 31, so the length rule must refuse
  // it rather than a short read.
  long_handle[2] = 31;  // the first handle's length
  std::vector<uint8_t> slot_zero = good;
  // Byte 0 is the player count and byte 1 the first player's slot.
  slot_zero[1] = 0;
  std::vector<uint8_t> winner_two = good;
  // Byte 57, the first player's winner mark: 3 bytes for count, slot and handle length, 11 of
  // handle, 1 of length, 20 of church name and 22 of numbers.
  winner_two[1 + 1 + 1 + 11 + 1 + 20 + 8 + 8 + 6] = 2;
  std::vector<uint8_t> no_hub =
      EncodeNodeList(NodeList{{{2, "77:1/2@pewnet", "A", PublicKey{}}}}).body;
  const Case cases[] = {
      {"bytes after the end", trailing, standings, "1 bytes after the record's end"},
      {"a control character", control, news, "control character"},
      {"a handle over 30", long_handle, standings, "a text of 31 bytes"},
      {"slot 0", slot_zero, standings, "a player in slot 0"},
      {"winner mark 2", winner_two, standings, "a winner mark of 2"},
      {"51 players", {51}, standings, "standings of 51 players"},
      {"no news lines", {0}, news, "news of 0 lines"},
      {"a node list without the hub", no_hub, nodes, "without the hub"},
  };
  // The unedited body must decode, or the refusals below would prove nothing about the edits.
  EXPECT_EQ(standings(good), "");
  for (const Case& c : cases) {
    const std::string error = c.decode(c.body);
    EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": \"" << error << "\"";
  }
  // Every prefix of a record body is refused too.
  for (std::size_t n = 0; n < good.size(); ++n) {
    EXPECT_FALSE(DecodeStandings({good.data(), n}).value) << n;
  }
}

TEST_F(PacketTest, KeysAndSettingsAsText) {
  const PublicKey key = PublicKeyOf(NewSecretKey());
  const std::string text = KeyText(key);
  EXPECT_EQ(text.size(), 64u);
  EXPECT_EQ(ParseKeyText(text), key);
  std::string upper = text;
  std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
  EXPECT_EQ(ParseKeyText(upper), key);
  // The first text is one digit short; the second has the full 64 characters but ends in one that
  // is no hex digit.
  EXPECT_FALSE(ParseKeyText(text.substr(1)));
  EXPECT_FALSE(ParseKeyText(text.substr(1) + "g"));
  // BLAKE2b-128 of the documented text, as any implementation computes it.
  EXPECT_NE(HashSettings("general", 1), HashSettings("adult", 1));
  EXPECT_NE(HashSettings("general", 1), HashSettings("general", 2));
  // Computed with Python's hashlib.blake2b(text, digest_size=16).
  const SettingsHash expected = {0x67, 0x4f, 0x06, 0xb7, 0x5f, 0xe6, 0x84, 0x4c,
                                 0x6f, 0x72, 0xfa, 0x4a, 0xd0, 0xd7, 0x40, 0x50};
  // A fixed digest catches a change of the hashed text that the inequalities above would let
  // through.
  EXPECT_EQ(HashSettings("general", 1), expected);
}

}  // namespace
}  // namespace pewq::league
