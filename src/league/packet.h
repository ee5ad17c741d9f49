// League packets: what one board sends another, byte for byte (the format
// is documented in doc/packet-format.md). A packet is a header, records and
// an Ed25519 signature by its origin board over everything before it.
// Decoding is strict: every length and count is bounded, every record
// consumes its body exactly, and the first fault is named.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "league/play.h"
#include "league/wire.h"

namespace pewq::league {

inline constexpr std::array<uint8_t, 8> kMagic = {'P', 'E', 'W', 'Q', 'L', 'E', 'A', 'G'};
inline constexpr uint16_t kProtocolVersion = 1;
// Bumped when a change of the game's rules matters between boards; part of
// the settings every board of a league must agree on.
inline constexpr uint16_t kRulesVersion = 1;

inline constexpr std::size_t kMaxPacketSize = 256 * 1024;
inline constexpr uint16_t kMaxNode = 4095;
inline constexpr uint16_t kHubNode = 1;
inline constexpr std::size_t kMaxRecords = 64;
inline constexpr std::size_t kMaxNewsLines = 32;
inline constexpr std::size_t kMaxNewsLength = 160;
inline constexpr std::size_t kMaxAddressLength = 64;
inline constexpr std::size_t kMaxBbsNameLength = 60;
inline constexpr std::size_t kMaxLeagueNameLength = 60;
inline constexpr std::size_t kMaxEditionLength = 16;
inline constexpr std::size_t kSignatureSize = 64;
inline constexpr std::size_t kHeaderFixedSize = 56;  // up to the ack count

using PublicKey = std::array<uint8_t, 32>;
using SecretKey = std::array<uint8_t, 64>;  // libsodium's form: seed, then public key
using SettingsHash = std::array<uint8_t, 16>;

// The highest unbroken sequence a board has received from one origin.
struct Ack {
  uint16_t node = 0;
  uint64_t sequence = 0;
  friend bool operator==(const Ack&, const Ack&) = default;
};

struct Header {
  uint32_t league = 0;
  uint64_t gameId = 0;
  uint16_t origin = 0;
  uint16_t destination = 0;  // 0: every board
  uint64_t sequence = 0;     // 0: an acknowledgement only, never kept or resent
  uint32_t leagueDay = 0;
  SettingsHash settings{};
  std::vector<Ack> acks;  // ascending by node
};

// A record as it travels: its body is decoded by type (below).
struct Record {
  uint16_t type = 0;
  uint16_t version = kRecordVersion;
  std::vector<uint8_t> body;
};

struct Packet {
  Header header;
  std::vector<Record> records;
  std::array<uint8_t, kSignatureSize> signature{};
};

// A packet's structure: header, records, signature. Nothing is verified.
struct DecodedPacket {
  std::optional<Packet> packet;
  std::string error;  // why not, when packet is empty
};
DecodedPacket DecodePacket(std::span<const uint8_t> bytes);

// Encodes and signs with the origin board's secret key.
std::vector<uint8_t> EncodePacket(const Header& header, const std::vector<Record>& records,
                                  const SecretKey& key);

// Whether the signature at the end of bytes holds for key.
bool SignatureHolds(std::span<const uint8_t> bytes, const PublicKey& key);

// ---- Records

struct StandingsPlayer {
  uint8_t slot = 0;
  std::string handle;      // code page 437, at most 30 bytes
  std::string churchName;  // code page 437, at most 60 bytes
  int16_t street = 0;
  int16_t churchStreet = 0;
  int16_t members = 0;
  int16_t choir = 0;
  double cash = 0;
  int16_t righteousness = 0;
  int16_t scandals = 0;
  int16_t bestItem = 0;
  bool winner = false;
  friend bool operator==(const StandingsPlayer&, const StandingsPlayer&) = default;
};
struct Standings {
  std::vector<StandingsPlayer> players;  // ascending slots
};
struct News {
  std::vector<std::string> lines;  // code page 437
};
struct NodeEntry {
  uint16_t node = 0;
  std::string address;  // FTN address, ASCII
  std::string bbs;      // code page 437
  PublicKey key{};
  friend bool operator==(const NodeEntry&, const NodeEntry&) = default;
};
struct NodeList {
  std::vector<NodeEntry> nodes;  // ascending by node
};
struct Settings {
  std::string name;  // the league's name, code page 437
  std::string edition;
  uint16_t rulesVersion = kRulesVersion;
};
// To a board that has just joined: where its sequences start. Packets of
// an origin up to its base are history the new board never receives.
struct Welcome {
  uint16_t node = 0;
  std::vector<Ack> base;  // ascending by node
};

Record EncodeStandings(const Standings& standings);
Record EncodeNews(const News& news);
Record EncodeNodeList(const NodeList& list);
Record EncodeSettings(const Settings& settings);
Record EncodeWelcome(const Welcome& welcome);

// Each decoder takes the record's body and fails with a reason.
Decoded<Standings> DecodeStandings(std::span<const uint8_t> body);
Decoded<News> DecodeNews(std::span<const uint8_t> body);
Decoded<NodeList> DecodeNodeList(std::span<const uint8_t> body);
Decoded<Settings> DecodeSettings(std::span<const uint8_t> body);
Decoded<Welcome> DecodeWelcome(std::span<const uint8_t> body);

// "standings", "news" ... or "record type N".
std::string RecordTypeName(uint16_t type);

// ---- Keys and settings

// What every board of a league must agree on, as a hash in each header.
SettingsHash HashSettings(std::string_view edition, uint16_t rules_version);

// A public key as a sysop pastes it: 64 hex digits.
std::string KeyText(const PublicKey& key);
std::optional<PublicKey> ParseKeyText(std::string_view text);
PublicKey PublicKeyOf(const SecretKey& key);
SecretKey NewSecretKey();
// A new league game's id: random, never 0.
uint64_t NewGameId();

// libsodium must be ready before any of the above; false when it cannot be.
[[nodiscard]] bool InitCrypto();

}  // namespace pewq::league
