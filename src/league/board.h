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

inline constexpr int kSchemaVersion = 2;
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
  // A new league game this board's files must still start (0: none): they
  // start anew the first moment nobody plays here.
  uint64_t resetDue = 0;
  bool claimed = false;  // this board claimed the win in this game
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
  kOldGame,       // of an earlier league game: counted in its sequence, not applied, set aside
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

// Something that arrived for this board's game files, applied to them once
// (game_link.h): an order against one of its players, or the result of an
// order one of its callers sent.
struct PendingEffect {
  enum class Kind { kOrder = 1, kResult = 2 };
  int64_t key = 0;  // random: the mark the league box keeps of it
  Kind kind = Kind::kOrder;
  uint16_t origin = 0;     // the board it came from
  Order order;             // kOrder: the order; kResult: the order this board had sent
  uint16_t orderNode = 0;  // kResult: the board the order went to
  Result result;           // kResult
};

// The league's winner as this board knows it.
struct LeagueWinner {
  Winner winner;
  int64_t at = 0;
};

// What the hub (and every board, from the same packets) found implausible
// in a board's standings: more than a league day of play can bring.
struct FairPlayMark {
  uint16_t node = 0;
  uint8_t slot = 0;
  std::string handle;
  std::string field;  // "cash", "members", "choir"
  double before = 0;
  double after = 0;
  uint32_t days = 0;  // league days between the two standings
  double bound = 0;   // the most those days can bring
  uint32_t leagueDay = 0;
  int64_t at = 0;
  bool edited = false;  // the board reported a sysop's edit of the player meanwhile
};

// The most a league day of play can bring one player, by the game's rules
// (the README's "Fair play" derives them).
struct DayBounds {
  double cash = 0;
  double members = 0;
  double choir = 0;
};
DayBounds DayBoundsFor(const std::string& edition);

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

  // The hub starts a new league game: a new game id, sent to every board,
  // and this board's own files start anew when nobody plays. Returns the
  // new id, or 0 with error set.
  uint64_t StartNewGame(const SecretKey& key, const Moment& moment, std::string& error);

  // ---- This board's game (game_link.h)

  // Effects that arrived and are not yet applied to the game's files.
  std::vector<PendingEffect> PendingEffects();
  bool IsOpenEffect(int64_t key);
  // Whether an entry of the league box was taken in already.
  bool HasTaken(uint64_t id);
  // One transaction: box entries taken in (orders and edits, each once,
  // to go with the next scan), effects applied to the game's files with
  // their outcomes (a sabotage's result goes back), and the entries the
  // box no longer holds.
  [[nodiscard]] std::string RecordSettled(
      const std::vector<BoxEntry>& taken,
      const std::vector<std::pair<int64_t, std::vector<uint8_t>>>& outcomes,
      const std::vector<uint64_t>& dropped, const Moment& moment);
  // The game's files have started the new game gameId.
  [[nodiscard]] std::string FilesReset(uint64_t gameId);

  std::optional<LeagueWinner> CurrentWinner();
  std::string BbsOf(uint16_t node);
  std::vector<FairPlayMark> Marks(int limit = 1000);

  // Records a file set aside by the transport itself (too big, not a
  // regular file, unreadable).
  void RecordAside(const std::string& file, const std::string& kept_as, const std::string& reason,
                   const Moment& moment);
  // After Toss: the file each set-aside arrival was kept as.
  void NoteKeptAs(const std::string& file, const std::string& kept_as);

 private:
  struct Context;
  TossResult Receive(const Arrival& arrival, Context& context);
  // earlier_game: a packet of an earlier league game, counted in its
  // origin's sequence and relayed, its records not applied.
  bool Apply(const Packet& packet, std::span<const uint8_t> bytes, Context& context,
             std::string& refusal, bool earlier_game = false);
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
  void CheckFairPlay(uint16_t node, const Standings& standings, uint32_t day, int64_t now);
  void ApplyReset(uint64_t game_id, int64_t now);
  enum class GameOf { kCurrent, kEarlier, kUnknown };
  GameOf WhichGame(uint64_t game_id);
  void AddNews(uint16_t node, uint64_t sequence, const std::string& line, int64_t now);
  void Queue(uint16_t destination, RecordType type, const std::vector<uint8_t>& body);
  void DecideWinner(const Moment& moment);
  std::optional<Standings> StoredStandings(uint16_t node);

  Sqlite db_;
  std::string error_;
  LeagueInfo info_;
};

}  // namespace pewq::league
