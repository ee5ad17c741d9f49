// Play between boards. What a caller of one board does to a player of
// another travels as records (doc/packet-format.md): an order (sabotage, a
// spy's notice, a letter), its result, a claim of the win, the league's
// winner, a new league game, a sysop's change of a player.
//
// The league box (kLeagueBoxFile, a file of the game's own set) carries
// what the game's programs hand the league, written in the same commit as
// what caused it: the door records an order in the set that takes its fee
// and its time, pewedit a change of a player beside the change. pewleague
// moves each entry into its database once (by the entry's id) and marks in
// the box what it applied to the game's files, in the commit that applies
// it, so a crash at any step neither loses nor repeats anything.
//
// Everything here only encodes and decodes; the door and pewedit use it
// without the league's database or its keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "league/wire.h"
#include "state/store.h"

namespace pewq::league {

enum class RecordType : uint16_t {
  kStandings = 1,
  kNews = 2,
  kNodeList = 3,   // from the hub only
  kSettings = 4,   // from the hub only
  kWelcome = 5,    // from the hub only
  kOrder = 16,     // to the board of the player it is against
  kResult = 17,    // of a sabotage, back to the board it came from
  kWinClaim = 18,  // to the hub
  kWinner = 19,    // from the hub only
  kReset = 20,     // from the hub only
  kSysopEdit = 21,
};
inline constexpr uint16_t kRecordVersion = 1;

inline constexpr std::size_t kMaxHandleLength = 30;
inline constexpr std::size_t kMaxLetterLength = 75;  // one line of the game's message board
inline constexpr std::size_t kMaxReasonLength = 75;
inline constexpr std::size_t kMaxChangeLength = 160;

enum class OrderKind : uint8_t {
  kSabotage = 1,  // a hired whore; answered with a result
  kSpy = 2,       // the notice that someone spied on the player
  kLetter = 3,    // a line of text to the player
};

// A caller of the origin board acts on a player of the destination board.
struct Order {
  uint64_t id = 0;  // random, never 0: the same in the box, the databases and the result
  OrderKind kind = OrderKind::kSabotage;
  uint8_t fromSlot = 0;  // the caller's slot on the origin board
  std::string fromHandle;
  uint8_t toSlot = 0;  // the player's slot on the destination board, as its standings gave it
  std::string toHandle;
  uint8_t whore = 0;  // sabotage: 1..10; otherwise 0
  std::string text;   // a letter: 1 to 75 bytes; otherwise empty
  friend bool operator==(const Order&, const Order&) = default;
};

enum class Outcome : uint8_t {
  kScandal = 1,    // the whore succeeded: the victim's losses are in the result
  kViceSquad = 2,  // she got nabbed: no effect
  kBounced = 3,    // the player is no longer there: reason says why
};

struct Result {
  uint64_t orderId = 0;
  Outcome outcome = Outcome::kViceSquad;
  uint8_t whore = 0;
  std::string victimHandle;  // as the order named the victim
  int16_t membersLost = 0;   // what the victim really lost (the floors at 0 applied)
  double cashLost = 0;
  std::string reason;  // bounced only
  friend bool operator==(const Result&, const Result&) = default;
};

// God found this board's player worthy; the claim's league day is its
// packet's.
struct WinClaim {
  uint8_t slot = 0;
  std::string handle;
  friend bool operator==(const WinClaim&, const WinClaim&) = default;
};

struct Winner {
  uint16_t node = 0;
  uint8_t slot = 0;
  std::string handle;
  std::string bbs;  // the board's name in the hub's node list
  uint32_t claimDay = 0;
  friend bool operator==(const Winner&, const Winner&) = default;
};

// A new league game: every board starts its game anew.
struct Reset {
  uint64_t gameId = 0;
  friend bool operator==(const Reset&, const Reset&) = default;
};

// The sysop changed a player with pewedit.
struct SysopEdit {
  uint8_t slot = 0;
  std::string handle;
  std::string change;  // "cash 1500 -> 8000, members 0 -> 40"
  friend bool operator==(const SysopEdit&, const SysopEdit&) = default;
};

// Each decoder takes the record's body and fails with a reason.
std::vector<uint8_t> EncodeOrder(const Order& order);
Decoded<Order> DecodeOrder(std::span<const uint8_t> body);
std::vector<uint8_t> EncodeResult(const Result& result);
Decoded<Result> DecodeResult(std::span<const uint8_t> body);
std::vector<uint8_t> EncodeWinClaim(const WinClaim& claim);
Decoded<WinClaim> DecodeWinClaim(std::span<const uint8_t> body);
std::vector<uint8_t> EncodeWinner(const Winner& winner);
Decoded<Winner> DecodeWinner(std::span<const uint8_t> body);
std::vector<uint8_t> EncodeReset(const Reset& reset);
Decoded<Reset> DecodeReset(std::span<const uint8_t> body);
std::vector<uint8_t> EncodeSysopEdit(const SysopEdit& edit);
Decoded<SysopEdit> DecodeSysopEdit(std::span<const uint8_t> body);

// ---- The league box

struct BoxEntry {
  enum class Kind : uint8_t {
    kOutgoing = 1,  // a record for the league, from the game's programs
    kSettled = 2,   // an effect the league applied to the game's files
  };
  Kind kind = Kind::kOutgoing;
  // Outgoing: the order's (or edit's) id; settled: the effect's key.
  uint64_t id = 0;
  uint16_t destination = 0;   // outgoing: the board that acts (0: every board)
  uint16_t type = 0;          // outgoing: the record type
  std::vector<uint8_t> body;  // outgoing: the record's body; settled: its outcome
  friend bool operator==(const BoxEntry&, const BoxEntry&) = default;
};

struct Box {
  // The league game the game's files were started for; 0 while unknown (a
  // board that joined with the game it had).
  uint64_t gameId = 0;
  std::vector<BoxEntry> entries;
  friend bool operator==(const Box&, const Box&) = default;
};

inline constexpr std::size_t kMaxBoxEntryBody = 1024;

std::vector<uint8_t> EncodeBox(const Box& box);
Decoded<Box> DecodeBox(std::span<const uint8_t> bytes);

// Inside a commit's change function: the box as the folder holds it (an
// empty one when there is none). A damaged box is an error naming it.
[[nodiscard]] StateStatus ReadBox(const Transaction& t, Box& box);
// Writes box in the transaction's set.
void WriteBox(Transaction& t, const Box& box);
// Adds outgoing entries to the box in the transaction's set.
[[nodiscard]] StateStatus AddToBox(Transaction& t, const std::vector<BoxEntry>& entries);

// The box of a folder as a file, without the game's lock: for looking only.
std::optional<Box> PeekBox(const std::filesystem::path& dir);
// Whether the box may hold entries, by a look without the lock: it does,
// or a crashed program's set (which may hold it) waits to be finished.
bool BoxMayHoldEntries(const std::filesystem::path& dir);

// A new order's id: random, never 0.
uint64_t NewOrderId();

// A record for the box: an order against a player of node.
BoxEntry OutgoingOrder(uint16_t node, const Order& order);

}  // namespace pewq::league
