/*
 * Turns packets and their record bodies into bytes and back, and wraps the libsodium calls for
 * keys, signatures and hashes. On the way out an Encode function makes a Record from a struct, and
 * EncodePacket lays header, acks and records end to end and signs them. On the way in DecodePacket
 * splits the bytes without looking inside a record; checking the signature and decoding each body
 * by its type are separate calls left to the caller. Faults collect in the WireReader, so checks
 * ask in.ok() first and a later one does not judge values from a failed read.
 */
#include "league/packet.h"

#include <sodium.h>

#include <algorithm>
#include <cmath>

#include "league/wire.h"

namespace pewq::league {

namespace {

// Bounds both the number of players and the slot number in standings: slots run 1..50 and ascend,
// so 50 entries is also the most that could fit.
constexpr std::size_t kMaxPlayers = 50;

// Accepts bytes 0x21..0x7E, so spaces, control characters, DEL and everything from 0x80 up are
// refused, and so is empty text. DecodeSettings uses it for the edition as well as DecodeNodeList
// for addresses.
bool IsAddressText(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    const auto b = static_cast<uint8_t>(c);
    return b > 0x20 && b < 0x7F;
  });
}

std::string ReadText(WireReader& in, std::size_t max, const char* what) {
  return ReadTravelText(in, max, what);
}

// Shared by the packet header and the welcome record. The caller reads and bounds the count; what
// is the start of the error sentence, as in "has a base list that names node 4096". Strictly
// ascending nodes also rule out a duplicate, so a node has one sequence at most.
std::vector<Ack> ReadAcks(WireReader& in, std::size_t count, const char* what) {
  std::vector<Ack> acks;
  for (std::size_t i = 0; i < count && in.ok(); ++i) {
    Ack ack;
    ack.node = in.U16();
    ack.sequence = in.U64();
    // A read past the end must not be judged as a node or sequence, or the reported fault would be
    // about a value that was never sent.
    if (!in.ok()) break;
    if (ack.node < 1 || ack.node > kMaxNode) {
      in.Fail(std::string(what) + " names node " + std::to_string(ack.node));
    } else if (!acks.empty() && ack.node <= acks.back().node) {
      in.Fail(std::string(what) + " is not in ascending node order");
    } else if (ack.sequence == 0) {
      in.Fail(std::string(what) + " gives node " + std::to_string(ack.node) + " sequence 0");
    }
    // A faulty entry is still appended, but the loop then ends and the fault stays in the reader,
    // which the callers check before giving out a result.
    acks.push_back(ack);
  }
  return acks;
}

// Writes the entries without their count, which the caller must write just before. Nothing is
// sorted or checked here: the list must already ascend by node with no sequence 0, or ReadAcks
// refuses it at the other end.
void WriteAcks(WireWriter& out, const std::vector<Ack>& acks) {
  for (const Ack& ack : acks) {
    out.U16(ack.node);
    out.U64(ack.sequence);
  }
}

// The last step of the record decoders here. The value is moved on, so the lists they built are
// not copied in this wrapper.
template <typename T>
Decoded<T> Finish(WireReader& in, T value) {
  return FinishDecode(in, std::move(value));
}

}  // namespace

// sodium_init gives 0 the first time, 1 when it has already run and -1 on failure, so calling this
// again still succeeds.
bool InitCrypto() { return sodium_init() >= 0; }

// Size, magic and minimum length are tested on the raw bytes before a reader is made. The errors
// have no subject ("is too short for a packet"), so they read on from a packet's name.
DecodedPacket DecodePacket(std::span<const uint8_t> bytes) {
  if (bytes.size() > kMaxPacketSize) {
    return {std::nullopt, "is " + std::to_string(bytes.size()) + " bytes, over the limit of " +
                              std::to_string(kMaxPacketSize)};
  }
  if (bytes.size() < kMagic.size() || !std::equal(kMagic.begin(), kMagic.end(), bytes.begin())) {
    return {std::nullopt, "is not a league packet (no PEWQLEAG at its start)"};
  }
  // The smallest packet has no acks and no records: 56 bytes of fixed header, 4 for the two counts
  // and 64 of signature, 124 in all.
  if (bytes.size() < kHeaderFixedSize + 4 + kSignatureSize) {
    return {std::nullopt, "is too short for a packet (" + std::to_string(bytes.size()) + " bytes)"};
  }
  // The reader ends where the signature starts, so no count or record length can reach into it.
  WireReader in(bytes.first(bytes.size() - kSignatureSize));
  Packet packet;
  in.Bytes(kMagic.size());
  // Judged before the rest of the header, because another version may lay out what follows
  // differently; the sender's version is then named instead of some misleading fault.
  const uint16_t version = in.U16();
  if (version != kProtocolVersion) {
    return {std::nullopt, "speaks protocol version " + std::to_string(version) +
                              "; this pewleague speaks " + std::to_string(kProtocolVersion)};
  }
  if (const uint16_t flags = in.U16(); flags != 0) in.Fail("has header flags this version lacks");
  Header& h = packet.header;
  h.league = in.U32();
  h.gameId = in.U64();
  h.origin = in.U16();
  h.destination = in.U16();
  h.sequence = in.U64();
  h.leagueDay = in.U32();
  const std::span<const uint8_t> settings = in.Bytes(h.settings.size());
  if (in.ok()) std::copy(settings.begin(), settings.end(), h.settings.begin());
  if (in.ok() && (h.origin < 1 || h.origin > kMaxNode)) {
    in.Fail("comes from node " + std::to_string(h.origin) + ", outside 1.." +
            std::to_string(kMaxNode));
  }
  // Only the upper bound is checked, since destination 0 is valid and means every board.
  if (in.ok() && h.destination > kMaxNode) {
    in.Fail("goes to node " + std::to_string(h.destination));
  }
  const uint16_t ack_count = in.U16();
  // An ack list has at most one entry per node, so more than kMaxNode entries cannot be right.
  if (in.ok() && ack_count > kMaxNode) in.Fail("has " + std::to_string(ack_count) + " acks");
  h.acks = ReadAcks(in, ack_count, "has an acknowledgement list that");
  const uint16_t record_count = in.U16();
  if (in.ok() && record_count > kMaxRecords) {
    in.Fail("has " + std::to_string(record_count) + " records (at most " +
            std::to_string(kMaxRecords) + ")");
  }
  if (in.ok() && h.sequence == 0 && record_count != 0) {
    in.Fail("carries records without a sequence number");
  }
  // Type and version are taken as they come; an unknown type still decodes here as a plain body.
  for (uint16_t i = 0; i < record_count && in.ok(); ++i) {
    Record record;
    record.type = in.U16();
    record.version = in.U16();
    const uint32_t length = in.U32();
    // Tested before the body is read so that the message can give both numbers: a record claiming
    // 500 bytes with 20 left is reported as just that.
    if (in.ok() && length > in.left()) {
      in.Fail("has record " + std::to_string(i + 1) + " claiming " + std::to_string(length) +
              " bytes where " + std::to_string(in.left()) + " are left");
    }
    const std::span<const uint8_t> body = in.Bytes(length);
    record.body.assign(body.begin(), body.end());
    packet.records.push_back(std::move(record));
  }
  if (in.ok() && in.left() != 0) {
    in.Fail("has " + std::to_string(in.left()) +
            " bytes between the last record and the signature");
  }
  if (!in.ok()) return {std::nullopt, in.error()};
  // Copied from the full input, as the reader does not cover it. SignatureHolds needs those
  // original bytes too, not this Packet.
  std::copy(bytes.end() - kSignatureSize, bytes.end(), packet.signature.begin());
  return {std::move(packet), {}};
}

// The order of the writes is the format and must match DecodePacket's reads. Counts are narrowed
// to 16 bits unchecked, so the caller keeps to the limits the decoder enforces, such as 64 records
// and 256 KiB for the whole packet.
std::vector<uint8_t> EncodePacket(const Header& h, const std::vector<Record>& records,
                                  const SecretKey& key) {
  WireWriter out;
  out.Bytes(kMagic);
  out.U16(kProtocolVersion);
  // Header flags: DecodePacket refuses any value but 0.
  out.U16(0);
  out.U32(h.league);
  out.U64(h.gameId);
  out.U16(h.origin);
  out.U16(h.destination);
  out.U64(h.sequence);
  out.U32(h.leagueDay);
  out.Bytes(h.settings);
  out.U16(static_cast<uint16_t>(h.acks.size()));
  WriteAcks(out, h.acks);
  out.U16(static_cast<uint16_t>(records.size()));
  for (const Record& record : records) {
    out.U16(record.type);
    out.U16(record.version);
    out.U32(static_cast<uint32_t>(record.body.size()));
    out.Bytes(record.body);
  }
  // A reference to the writer's own buffer. The signature is computed before it is appended, so it
  // covers exactly the bytes in front of it.
  std::vector<uint8_t>& bytes = out.bytes();
  std::array<uint8_t, kSignatureSize> signature{};
  crypto_sign_detached(signature.data(), nullptr, bytes.data(), bytes.size(), key.data());
  bytes.insert(bytes.end(), signature.begin(), signature.end());
  // Without the move, returning through a reference would copy the whole packet.
  return std::move(bytes);
}

bool SignatureHolds(std::span<const uint8_t> bytes, const PublicKey& key) {
  // Keeps the unsigned subtraction below from wrapping round to a huge size on short input.
  if (bytes.size() < kSignatureSize) return false;
  const std::size_t signed_size = bytes.size() - kSignatureSize;
  return crypto_sign_verify_detached(bytes.data() + signed_size, bytes.data(), signed_size,
                                     key.data()) == 0;
}

// ---- Records

Record EncodeStandings(const Standings& standings) {
  WireWriter out;
  out.U8(static_cast<uint8_t>(standings.players.size()));
  for (const StandingsPlayer& p : standings.players) {
    out.U8(p.slot);
    out.Str8(p.handle);
    out.Str8(p.churchName);
    out.I16(p.street);
    out.I16(p.churchStreet);
    out.I16(p.members);
    out.I16(p.choir);
    out.F64(p.cash);
    out.I16(p.righteousness);
    out.I16(p.scandals);
    out.I16(p.bestItem);
    out.U8(p.winner ? 1 : 0);
  }
  return {static_cast<uint16_t>(RecordType::kStandings), kRecordVersion, std::move(out.bytes())};
}

Decoded<Standings> DecodeStandings(std::span<const uint8_t> body) {
  WireReader in(body);
  Standings standings;
  const uint8_t count = in.U8();
  if (in.ok() && count > kMaxPlayers) in.Fail("standings of " + std::to_string(count) + " players");
  for (uint8_t i = 0; i < count && in.ok(); ++i) {
    StandingsPlayer p;
    p.slot = in.U8();
    if (in.ok() && (p.slot < 1 || p.slot > kMaxPlayers)) {
      // The message names the slot; the ascending rule in the next branch keeps a slot from
      // appearing twice.
      in.Fail("a player in slot " + std::to_string(p.slot));
    } else if (in.ok() && !standings.players.empty() && p.slot <= standings.players.back().slot) {
      in.Fail("player slots not in ascending order");
    }
    p.handle = ReadText(in, 30, "a handle");
    p.churchName = ReadText(in, 60, "a church name");
    p.street = in.I16();
    p.churchStreet = in.I16();
    p.members = in.I16();
    p.choir = in.I16();
    p.cash = in.F64();
    p.righteousness = in.I16();
    p.scandals = in.I16();
    p.bestItem = in.I16();
    const uint8_t winner = in.U8();
    // Only 0 and 1 are accepted, so a winner mark has one spelling on the wire.
    if (in.ok() && winner > 1) in.Fail("a winner mark of " + std::to_string(winner));
    p.winner = winner == 1;
    standings.players.push_back(std::move(p));
  }
  return Finish(in, std::move(standings));
}

Record EncodeNews(const News& news) {
  WireWriter out;
  out.U8(static_cast<uint8_t>(news.lines.size()));
  for (const std::string& line : news.lines) out.Str8(line);
  return {static_cast<uint16_t>(RecordType::kNews), kRecordVersion, std::move(out.bytes())};
}

Decoded<News> DecodeNews(std::span<const uint8_t> body) {
  WireReader in(body);
  News news;
  const uint8_t count = in.U8();
  // News without lines is a fault, as is an empty line below; a sender with nothing to tell must
  // leave the record out.
  if (in.ok() && (count < 1 || count > kMaxNewsLines)) {
    in.Fail("news of " + std::to_string(count) + " lines");
  }
  for (uint8_t i = 0; i < count && in.ok(); ++i) {
    std::string line = ReadText(in, kMaxNewsLength, "a news line");
    if (in.ok() && line.empty()) in.Fail("an empty news line");
    news.lines.push_back(std::move(line));
  }
  return Finish(in, std::move(news));
}

Record EncodeNodeList(const NodeList& list) {
  WireWriter out;
  out.U16(static_cast<uint16_t>(list.nodes.size()));
  for (const NodeEntry& node : list.nodes) {
    out.U16(node.node);
    out.Str8(node.address);
    out.Str8(node.bbs);
    out.Bytes(node.key);
  }
  return {static_cast<uint16_t>(RecordType::kNodeList), kRecordVersion, std::move(out.bytes())};
}

Decoded<NodeList> DecodeNodeList(std::span<const uint8_t> body) {
  WireReader in(body);
  NodeList list;
  const uint16_t count = in.U16();
  if (in.ok() && (count < 1 || count > kMaxNode)) {
    in.Fail("a node list of " + std::to_string(count) + " nodes");
  }
  for (uint16_t i = 0; i < count && in.ok(); ++i) {
    NodeEntry node;
    node.node = in.U16();
    if (in.ok() && (node.node < 1 || node.node > kMaxNode)) {
      in.Fail("node number " + std::to_string(node.node));
    } else if (in.ok() && !list.nodes.empty() && node.node <= list.nodes.back().node) {
      in.Fail("nodes not in ascending order");
    }
    node.address = in.Str8(kMaxAddressLength);
    if (in.ok() && !IsAddressText(node.address)) in.Fail("an address that is not plain ASCII");
    node.bbs = ReadText(in, kMaxBbsNameLength, "a board's name");
    const std::span<const uint8_t> key = in.Bytes(node.key.size());
    if (in.ok()) std::copy(key.begin(), key.end(), node.key.begin());
    list.nodes.push_back(std::move(node));
  }
  // Nodes ascend from 1 at the lowest, so the hub can only be first. front() is valid here:
  // in.ok() means the count was at least 1 and the loop stored an entry.
  if (in.ok() && list.nodes.front().node != kHubNode) in.Fail("a node list without the hub");
  return Finish(in, std::move(list));
}

Record EncodeSettings(const Settings& settings) {
  WireWriter out;
  out.Str8(settings.name);
  out.Str8(settings.edition);
  out.U16(settings.rulesVersion);
  return {static_cast<uint16_t>(RecordType::kSettings), kRecordVersion, std::move(out.bytes())};
}

Decoded<Settings> DecodeSettings(std::span<const uint8_t> body) {
  WireReader in(body);
  Settings settings;
  settings.name = ReadText(in, kMaxLeagueNameLength, "the league's name");
  settings.edition = in.Str8(kMaxEditionLength);
  // Refusing control characters also keeps a line break out of the edition, which HashSettings
  // joins into text made of lines.
  if (in.ok() && !IsAddressText(settings.edition)) in.Fail("an edition that is not a plain word");
  settings.rulesVersion = in.U16();
  return Finish(in, std::move(settings));
}

Record EncodeWelcome(const Welcome& welcome) {
  WireWriter out;
  out.U16(welcome.node);
  out.U16(static_cast<uint16_t>(welcome.base.size()));
  WriteAcks(out, welcome.base);
  return {static_cast<uint16_t>(RecordType::kWelcome), kRecordVersion, std::move(out.bytes())};
}

Decoded<Welcome> DecodeWelcome(std::span<const uint8_t> body) {
  WireReader in(body);
  Welcome welcome;
  welcome.node = in.U16();
  // Starts at 2 because node 1 is the hub. A count of 0 below is allowed and gives an empty base
  // list.
  if (in.ok() && (welcome.node < 2 || welcome.node > kMaxNode)) {
    in.Fail("a welcome to node " + std::to_string(welcome.node));
  }
  const uint16_t count = in.U16();
  if (in.ok() && count > kMaxNode) in.Fail("a welcome with " + std::to_string(count) + " bases");
  welcome.base = ReadAcks(in, count, "has a base list that");
  return Finish(in, std::move(welcome));
}

std::string RecordTypeName(uint16_t type) {
  switch (static_cast<RecordType>(type)) {
    case RecordType::kStandings:
      return "standings";
    case RecordType::kNews:
      return "news";
    case RecordType::kNodeList:
      return "node list";
    case RecordType::kSettings:
      return "settings";
    case RecordType::kWelcome:
      return "welcome";
    case RecordType::kOrder:
      return "order";
    case RecordType::kResult:
      return "result";
    case RecordType::kWinClaim:
      return "win claim";
    case RecordType::kWinner:
      return "winner";
    case RecordType::kReset:
      return "reset";
    case RecordType::kSysopEdit:
      return "sysop's edit";
  }
  // Reached for numbers without a case above, since a type off the wire can be any 16-bit value:
  // 999 gives "record type 999".
  return "record type " + std::to_string(type);
}

// ---- Keys and settings

SettingsHash HashSettings(std::string_view edition, uint16_t rules_version) {
  const std::string text = "pewleague settings\nedition=" + std::string(edition) +
                           "\nrules=" + std::to_string(rules_version) + "\n";
  SettingsHash hash{};
  crypto_generichash(hash.data(), hash.size(), reinterpret_cast<const uint8_t*>(text.data()),
                     text.size(), nullptr, 0);
  return hash;
}

std::string KeyText(const PublicKey& key) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (uint8_t b : key) {
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

// Takes exactly 64 digits in either case, with no surrounding spaces. Each pair makes a byte, high
// digit first: "4F" is 4 * 16 + 15 = 79.
std::optional<PublicKey> ParseKeyText(std::string_view text) {
  PublicKey key{};
  if (text.size() != key.size() * 2) return std::nullopt;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < key.size(); ++i) {
    const int high = digit(text[2 * i]);
    const int low = digit(text[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    key[i] = static_cast<uint8_t>(high * 16 + low);
  }
  return key;
}

// The secret key already holds the public half, so this only extracts it.
PublicKey PublicKeyOf(const SecretKey& key) {
  PublicKey pk{};
  crypto_sign_ed25519_sk_to_pk(pk.data(), key.data());
  return pk;
}

SecretKey NewSecretKey() {
  PublicKey pk{};
  SecretKey sk{};
  crypto_sign_keypair(pk.data(), sk.data());
  return sk;
}

// Any 64-bit value can be drawn, 0 included, so the loop draws again in that case.
uint64_t NewGameId() {
  uint64_t id = 0;
  while (id == 0) randombytes_buf(&id, sizeof id);
  return id;
}

}  // namespace pewq::league
