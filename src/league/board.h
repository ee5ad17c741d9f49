// One board of a league: what it has received, what it must send, kept in
// its league database. The engine knows nothing of files or mailers: it
// takes packets in (Toss) and hands packets out (Scan, then Sent), so the
// same code runs on a real board and in a simulation of many.
//
// Delivery: a league is a star. Every sequenced packet of every origin
// reaches every board: members send their own packets to the hub, which
// applies them, keeps them and relays them unchanged to every other member
// until that member's acknowledgements show it has them. Each board applies
// each origin's packets in sequence order, once, in the transaction that
// records them; a packet ahead of a gap is held until the gap fills. A
// packet's destination says which board acts on its records; the others
// only count its sequence.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "league/names.h"
#include "league/packet.h"
#include "league/sqlite.h"

namespace pewq::league {

inline constexpr int kSchemaVersion = 1;
inline constexpr int kDefaultResendAfter = 3;
// A packet further ahead of the gap than this is set aside, not held.
inline constexpr uint64_t kMaxHeldAhead = 10000;

// When something happens: seconds since 1970 and the local date
// (YYYY-MM-DD) of the board's own clock. Only the hub's date matters: it
// starts a new league day when its date changes.
struct Moment {
  int64_t now = 0;
  std::string today;
};

struct LeagueSetup {
  uint32_t league = 0;
  uint16_t selfNode = 0;
  std::string name;  // the league's name (hub), code page 437
  std::string selfAddress;
  std::string hubAddress;
  PublicKey hubKey{};
  PublicKey selfKey{};
  std::string bbs;  // this board's name (hub), code page 437
  std::string outbound;
  std::string inbound;
  std::string edition = "general";
  int resendAfter = kDefaultResendAfter;
  uint64_t gameId = 0;  // the hub's new game; 0 for a member until welcomed
};

// The league row: who this board is and where the league stands.
struct LeagueInfo {
  uint32_t league = 0;
  uint16_t selfNode = 0;
  bool hub = false;
  std::string name;
  std::string selfAddress;
  std::string hubAddress;
  PublicKey hubKey{};
  PublicKey selfKey{};
  std::string outbound;
  std::string inbound;
  std::string edition;
  uint64_t gameId = 0;
  uint32_t leagueDay = 0;
  std::string dayDate;
  int resendAfter = kDefaultResendAfter;
  int64_t scanCount = 0;
  uint64_t nextSequence = 1;
  bool welcomed() const { return gameId != 0; }
};

struct NodeInfo {
  uint16_t node = 0;
  std::string address;
  std::string bbs;
  PublicKey key{};
};

// One file (or message) that arrived.
struct Arrival {
  std::string name;  // for the log and the set-aside list
  std::vector<uint8_t> bytes;
};

enum class Fate {
  kApplied,       // applied now (with any held ones it freed)
  kHeld,          // kept in the database until the gap before it fills
  kAcknowledged,  // an acknowledgement only: taken in
  kAside,         // not applied: set aside with a reason
};

struct Applied {
  uint16_t origin = 0;
  uint64_t sequence = 0;
  friend bool operator==(const Applied&, const Applied&) = default;
};

struct TossResult {
  Fate fate = Fate::kAside;
  std::string reason;  // why set aside, or why held
  uint16_t origin = 0;
  uint64_t sequence = 0;
  std::vector<Applied> applied;  // every packet applied because of this one, in order
};

struct TossReport {
  bool ok = false;  // false: nothing was recorded (error says why)
  std::string error;
  bool busy = false;
  std::vector<TossResult> results;  // one per arrival
  bool standingsChanged = false;
};

// A packet to put in the outbound for one next hop.
struct Outgoing {
  uint16_t peer = 0;  // the next hop's node
  uint16_t origin = 0;
  uint64_t sequence = 0;  // 0: an acknowledgement only
  std::vector<uint8_t> bytes;
  std::string freshName;     // an 8.3 name not used before by this board
  std::string previousName;  // the last copy's name, if one was made
  bool resend = false;
};

struct ScanReport {
  bool ok = false;
  std::string error;
  bool busy = false;
  bool welcomed = true;  // false: a member still waiting for the hub's welcome
  std::vector<Outgoing> outgoing;
  bool standingsChanged = false;
  uint64_t madeSequence = 0;  // the new packet of this board, if one was made
  bool newDay = false;
};

class Board {
 public:
  // Creates the league database at path (it must not exist yet).
  [[nodiscard]] static std::string Create(const std::filesystem::path& path,
                                          const LeagueSetup& setup, const Moment& moment);

  // Opens an existing league database; check ok() and error().
  explicit Board(const std::filesystem::path& path, bool read_only = false);

  bool ok() const { return db_.ok() && error_.empty(); }
  const std::string& error() const { return error_.empty() ? db_.error() : error_; }
  bool busy() const { return db_.busy(); }
  Sqlite& db() { return db_; }

  LeagueInfo Info();
  std::vector<NodeInfo> Nodes();
  std::vector<Ack> ReceivedVector();

  // Applies what arrived, in one transaction.
  TossReport Toss(const std::vector<Arrival>& arrivals, const Moment& moment);

  // Decides what goes now: this board's standings when they changed (own
  // is nullopt when the game could not be read), news, acknowledgements,
  // and resends; hub: relays and the new league day. Hand the packets to
  // the transport, then report those written with Sent.
  ScanReport Scan(const std::optional<Standings>& own, const SecretKey& key, const Moment& moment);
  // name: the file the copy was written as.
  [[nodiscard]] bool Sent(const Outgoing& packet, const std::string& name, const Moment& moment);

  // The hub's node list. Each change is sent to every board at once.
  [[nodiscard]] std::string AddNode(const NodeInfo& node, const SecretKey& key,
                                    const Moment& moment);
  [[nodiscard]] std::string RemoveNode(uint16_t node, const SecretKey& key, const Moment& moment);

  // Records a file set aside by the transport itself (too big, not a
  // regular file, unreadable).
  void RecordAside(const std::string& file, const std::string& kept_as, const std::string& reason,
                   const Moment& moment);
  // After Toss: the file each set-aside arrival was kept as.
  void NoteKeptAs(const std::string& file, const std::string& kept_as);

 private:
  struct Context;
  TossResult Receive(const Arrival& arrival, Context& context);
  bool Apply(const Packet& packet, std::span<const uint8_t> bytes, Context& context,
             std::string& refusal);
  void DrainHeld(uint16_t origin, Context& context, TossResult& result);
  void TakeAcks(uint16_t peer, const std::vector<Ack>& acks);
  uint64_t ReceivedFrom(uint16_t origin);
  void Aside(const std::string& file, const std::string& reason, uint16_t origin, uint64_t sequence,
             int64_t now);
  uint64_t MakePacket(uint16_t destination, const std::vector<Record>& records,
                      const std::vector<uint16_t>& peers, const SecretKey& key, int64_t now);
  std::vector<uint16_t> Members(uint16_t except);
  NodeList CurrentNodeList();
  std::string NextSpoolName();
  void SaveStandings(uint16_t node, const Standings& standings, uint64_t sequence, uint32_t day,
                     int64_t now);
  std::optional<Standings> StoredStandings(uint16_t node);

  Sqlite db_;
  std::string error_;
  LeagueInfo info_;
};

}  // namespace pewq::league
