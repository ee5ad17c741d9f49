/*
 * Keeps one board's share of a league in an SQLite database and trades signed, numbered packets
 * with the other boards through a hub. Toss runs arrivals through Receive, which sorts out
 * duplicates, gaps and other games before Apply stores the records and, on the hub, queues the
 * packet for the other members. Scan turns local changes and queued records into new packets and
 * lists what is due to go; the caller then reports each written file through Sent. A packet stays
 * in packets and outbox until the next hops acknowledge it. The methods share info_, a copy of the
 * league row that has to be re-read or updated whenever that row changes.
 */
#include "league/board.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

namespace pewq::league {

namespace {

// The league's own data. Texts from the game (handles, names) are code
// page 437 and kept as blobs; what is ASCII by rule (addresses, paths) as
// text.
constexpr const char* kSchema = R"sql(
CREATE TABLE league(
  id INTEGER PRIMARY KEY CHECK (id = 1),
  league INTEGER NOT NULL,
  self_node INTEGER NOT NULL,
  is_hub INTEGER NOT NULL,
  name BLOB NOT NULL,
  self_address TEXT NOT NULL,
  hub_address TEXT NOT NULL,
  hub_key BLOB NOT NULL,
  self_key BLOB NOT NULL,
  outbound TEXT NOT NULL,
  inbound TEXT NOT NULL,
  edition TEXT NOT NULL,
  rules_version INTEGER NOT NULL,
  game_id INTEGER NOT NULL,
  league_day INTEGER NOT NULL,
  day_date TEXT NOT NULL,
  resend_after INTEGER NOT NULL,
  next_sequence INTEGER NOT NULL,
  scan_count INTEGER NOT NULL,
  spool_counter INTEGER NOT NULL,
  standings_due INTEGER NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE TABLE nodes(
  node INTEGER PRIMARY KEY,
  address TEXT NOT NULL,
  bbs BLOB NOT NULL,
  public_key BLOB NOT NULL
);
-- This board's acknowledgement vector: the highest unbroken sequence
-- applied from each origin.
CREATE TABLE received(origin INTEGER PRIMARY KEY, sequence INTEGER NOT NULL);
-- What each next hop has acknowledged, per origin.
CREATE TABLE peer_acks(
  peer INTEGER NOT NULL, origin INTEGER NOT NULL, sequence INTEGER NOT NULL,
  PRIMARY KEY (peer, origin));
-- The acknowledgements this board last put in a packet for each next hop.
CREATE TABLE reported(
  peer INTEGER NOT NULL, origin INTEGER NOT NULL, sequence INTEGER NOT NULL,
  PRIMARY KEY (peer, origin));
-- Sequenced packets kept until every next hop that needs them has them.
CREATE TABLE packets(
  origin INTEGER NOT NULL, sequence INTEGER NOT NULL, destination INTEGER NOT NULL,
  bytes BLOB NOT NULL, made_at INTEGER NOT NULL,
  PRIMARY KEY (origin, sequence));
CREATE TABLE outbox(
  peer INTEGER NOT NULL, origin INTEGER NOT NULL, sequence INTEGER NOT NULL,
  queued_at INTEGER NOT NULL, first_sent_at INTEGER, last_sent_at INTEGER,
  last_sent_scan INTEGER, sends INTEGER NOT NULL DEFAULT 0, last_name TEXT,
  PRIMARY KEY (peer, origin, sequence),
  FOREIGN KEY (origin, sequence) REFERENCES packets(origin, sequence) ON DELETE CASCADE);
-- Packets that came ahead of a gap.
CREATE TABLE held(
  origin INTEGER NOT NULL, sequence INTEGER NOT NULL, bytes BLOB NOT NULL,
  arrived_at INTEGER NOT NULL, PRIMARY KEY (origin, sequence));
CREATE TABLE seen(
  node INTEGER PRIMARY KEY, last_at INTEGER NOT NULL, last_day INTEGER NOT NULL,
  last_sequence INTEGER NOT NULL, packets INTEGER NOT NULL);
-- Each board's last standings (this board's as last sent).
CREATE TABLE boards(
  node INTEGER PRIMARY KEY, sequence INTEGER NOT NULL, league_day INTEGER NOT NULL,
  updated_at INTEGER NOT NULL);
CREATE TABLE players(
  node INTEGER NOT NULL REFERENCES boards(node) ON DELETE CASCADE,
  slot INTEGER NOT NULL, handle BLOB NOT NULL, church_name BLOB NOT NULL,
  street INTEGER NOT NULL, church_street INTEGER NOT NULL, members INTEGER NOT NULL,
  choir INTEGER NOT NULL, cash REAL NOT NULL, righteousness INTEGER NOT NULL,
  scandals INTEGER NOT NULL, best_item INTEGER NOT NULL, winner INTEGER NOT NULL,
  PRIMARY KEY (node, slot));
CREATE TABLE news(
  id INTEGER PRIMARY KEY, node INTEGER NOT NULL, sequence INTEGER NOT NULL,
  league_day INTEGER NOT NULL, text BLOB NOT NULL, at INTEGER NOT NULL);
CREATE TABLE pending_news(id INTEGER PRIMARY KEY, text BLOB NOT NULL);
CREATE TABLE aside(
  id INTEGER PRIMARY KEY, at INTEGER NOT NULL, file TEXT NOT NULL, kept_as TEXT,
  reason TEXT NOT NULL, origin INTEGER, sequence INTEGER);
PRAGMA user_version = 1;
)sql";

// Play between boards, added by version 2 (an older database is brought
// up to it when it is opened to be changed).
constexpr const char* kSchema2 = R"sql(
ALTER TABLE league ADD COLUMN reset_due INTEGER NOT NULL DEFAULT 0;
ALTER TABLE league ADD COLUMN claimed INTEGER NOT NULL DEFAULT 0;
-- The league's earlier games: their packets are counted, never applied.
CREATE TABLE games(game_id INTEGER PRIMARY KEY, ended_at INTEGER NOT NULL);
-- Records this board sends with its next scan.
CREATE TABLE sendq(
  id INTEGER PRIMARY KEY, destination INTEGER NOT NULL, type INTEGER NOT NULL,
  body BLOB NOT NULL);
-- Entries of the league box taken in, until the box no longer holds them.
CREATE TABLE taken(id INTEGER PRIMARY KEY);
-- The orders this board's callers sent, and what came of them.
CREATE TABLE orders(
  id INTEGER PRIMARY KEY, kind INTEGER NOT NULL, node INTEGER NOT NULL,
  from_slot INTEGER NOT NULL, from_handle BLOB NOT NULL, to_slot INTEGER NOT NULL,
  to_handle BLOB NOT NULL, whore INTEGER NOT NULL, text BLOB NOT NULL, made_at INTEGER NOT NULL,
  outcome INTEGER, result BLOB, result_at INTEGER);
-- What arrived for this board's game files, applied to them once each.
CREATE TABLE effects(
  id INTEGER PRIMARY KEY, key INTEGER NOT NULL UNIQUE, kind INTEGER NOT NULL, origin INTEGER NOT NULL,
  sequence INTEGER NOT NULL, game_id INTEGER NOT NULL, body BLOB NOT NULL,
  arrived_at INTEGER NOT NULL, settled_at INTEGER, outcome BLOB);
-- On the hub: the claims of the win, in the order they arrived.
CREATE TABLE claims(
  id INTEGER PRIMARY KEY, node INTEGER NOT NULL, slot INTEGER NOT NULL, handle BLOB NOT NULL,
  league_day INTEGER NOT NULL, at INTEGER NOT NULL);
CREATE TABLE winner(
  id INTEGER PRIMARY KEY CHECK (id = 1), node INTEGER NOT NULL, slot INTEGER NOT NULL,
  handle BLOB NOT NULL, bbs BLOB NOT NULL, league_day INTEGER NOT NULL, at INTEGER NOT NULL);
-- Standings that moved more than the league days between them can bring.
CREATE TABLE marks(
  id INTEGER PRIMARY KEY, node INTEGER NOT NULL, slot INTEGER NOT NULL, handle BLOB NOT NULL,
  field TEXT NOT NULL, before REAL NOT NULL, after REAL NOT NULL, days INTEGER NOT NULL,
  bound REAL NOT NULL, league_day INTEGER NOT NULL, at INTEGER NOT NULL,
  edited INTEGER NOT NULL);
-- The sysops' edits of players, as each board reported them.
CREATE TABLE edits(
  id INTEGER PRIMARY KEY, node INTEGER NOT NULL, slot INTEGER NOT NULL, handle BLOB NOT NULL,
  change BLOB NOT NULL, league_day INTEGER NOT NULL, at INTEGER NOT NULL);
PRAGMA user_version = 2;
)sql";

// How many rows of news, marks and set-aside packets a board keeps.
constexpr int64_t kKeptRows = 1000;

// Gives a view, not a copy: the text must outlive the use of the bytes. A temporary passed within
// one Statement chain lives to the end of that chain, its Run included.
std::span<const uint8_t> AsBytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Copies byte for byte with no character conversion, so handles and names keep their code page 437
// bytes.
std::string AsText(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Turns a stored blob into a fixed-size key. A blob of any other length gives an array of zeros,
// not a partial copy.
template <std::size_t N>
std::array<uint8_t, N> AsArray(const std::vector<uint8_t>& bytes) {
  std::array<uint8_t, N> out{};
  if (bytes.size() == N) std::copy(bytes.begin(), bytes.end(), out.begin());
  return out;
}

// Writes the number as eight lower-case hex digits, filling from the right by taking the low four
// bits and shifting. 42 becomes "0000002a"; the leading zeros keep the length fixed, which the
// spool names rely on.
std::string Hex8(uint32_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(8, '0');
  for (int i = 7; i >= 0; --i, value >>= 4) text[static_cast<std::size_t>(i)] = kDigits[value & 15];
  return text;
}

}  // namespace

// What one Toss carries through Receive, Apply and DrainHeld: its time, the name of the arrival at
// hand, and flags the deeper calls raise for the callers above them.
struct Board::Context {
  Moment moment;
  // Raised by Apply whenever stored standings, news, the winner or the game change, and copied to
  // the report at the end of Toss.
  bool standingsChanged = false;
  // The arrival being worked on. Held packets that are set aside while it is processed are logged
  // under this name with " (held)" added, since their own file names are not stored.
  std::string file;
  bool gameChanged = false;  // a reset made another game the current one
};

namespace {
// Shared by Receive and DrainHeld, so a packet of an earlier game is logged with the same words
// whether it came in order or waited in held.
constexpr const char* kEarlierGameReason =
    "of an earlier league game: counted in its sequence, not applied";
}  // namespace

// Makes the database and its single league row. An empty return means success, anything else is
// the error text. Schema and rows go into one transaction, so a failure leaves no half-made league
// behind.
std::string Board::Create(const std::filesystem::path& path, const LeagueSetup& s,
                          const Moment& moment) {
  Sqlite db(path, Sqlite::Mode::kCreate, kBusyMs);
  if (!db.ok()) return db.error();
  {
    // SQLite reports user_version 0 for a new file, so any other number means a schema was already
    // written there and must not be written over.
    Statement version(db, "PRAGMA user_version");
    if (version.Step() && version.Int(0) != 0) return path.string() + " already holds a league";
  }
  db.Begin();
  db.Exec(kSchema);
  // A new database goes through the same two steps as an upgraded one, so both end with the same
  // tables and user_version 2. A change to the first schema alone would make the two differ.
  db.Exec(kSchema2);
  const bool hub = s.selfNode == kHubNode;
  // The literals at the end are next_sequence 1, scan_count 0, spool_counter 0 and standings_due
  // 1. Sequences start at 1 because 0 marks a packet of acknowledgements alone. A member starts
  // with game id 0 and league day 0; the hub's welcome and later packets supply the real values.
  Statement(db,
            "INSERT INTO league(id, league, self_node, is_hub, name, self_address, hub_address, "
            "hub_key, self_key, outbound, inbound, edition, rules_version, game_id, league_day, "
            "day_date, resend_after, next_sequence, scan_count, spool_counter, standings_due, "
            "created_at) VALUES (1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, 0, 0, 1, ?)")
      .Bind(s.league)
      .Bind(s.selfNode)
      .Bind(hub ? 1 : 0)
      .BindBlob(AsBytes(s.name))
      .Bind(s.selfAddress)
      .Bind(s.hubAddress)
      .BindBlob(s.hubKey)
      .BindBlob(s.selfKey)
      .Bind(s.outbound)
      .Bind(s.inbound)
      .Bind(s.edition)
      .Bind(kRulesVersion)
      .Bind(static_cast<int64_t>(hub ? s.gameId : 0))
      .Bind(hub ? 1 : 0)
      .Bind(moment.today)
      .Bind(s.resendAfter)
      .Bind(moment.now)
      .Run();
  // The hub is node 1 of its own list; a member knows only the hub until
  // the welcome brings the list.
  Statement(db, "INSERT INTO nodes(node, address, bbs, public_key) VALUES (1, ?, ?, ?)")
      .Bind(s.hubAddress)
      .BindBlob(AsBytes(hub ? s.bbs : std::string("the hub")))
      .BindBlob(s.hubKey)
      .Run();
  if (!db.Commit()) return db.error();
  return {};
}

// Opens an existing database, upgrades it if it may write, and loads info_. On a problem it leaves
// error_ set or the database not ok and returns early, so info_ then holds no league data.
Board::Board(const std::filesystem::path& path, bool read_only)
    : db_(path, read_only ? Sqlite::Mode::kReadOnly : Sqlite::Mode::kReadWrite, kBusyMs) {
  if (!db_.ok()) return;
  int64_t found = -1;
  {
    Statement version(db_, "PRAGMA user_version");
    found = version.Step() ? version.Int(0) : -1;
  }
  // Version 1 lacks the tables and columns for play between boards. The version number is part of
  // the same transaction as the new tables. If the commit fails, found stays 1 and the schema
  // check below refuses the database.
  if (found == 1 && !read_only) {
    db_.Begin();
    db_.Exec(kSchema2);
    if (db_.Commit()) found = kSchemaVersion;
  }
  // A read-only opening cannot add the missing tables, and Info would ask for the columns
  // reset_due and claimed that version 1 does not have.
  if (found == 1 && read_only) {
    error_ =
        path.string() + " is of an earlier pewleague; the next scan or toss brings it up to date";
    return;
  }
  if (found != kSchemaVersion) {
    error_ = path.string() + " is not a league database this pewleague knows (schema " +
             std::to_string(found) + ", expected " + std::to_string(kSchemaVersion) + ")";
    return;
  }
  info_ = Info();
}

// Reads the league row into a fresh LeagueInfo and leaves info_ to the caller. Methods that change
// the database call it after Begin, because another process may have changed the row since this
// object last looked.
LeagueInfo Board::Info() {
  LeagueInfo info;
  Statement q(db_,
              "SELECT league, self_node, is_hub, name, self_address, hub_address, hub_key, "
              "self_key, outbound, inbound, edition, game_id, league_day, day_date, "
              "resend_after, scan_count, next_sequence, reset_due, claimed FROM league "
              "WHERE id = 1");
  if (!q.Step()) {
    // A missing row gets its own message only when the database itself is fine; otherwise the
    // database's error is the one worth keeping. Either way the caller receives default values.
    if (db_.ok()) error_ = "the league database holds no league";
    return info;
  }
  info.league = static_cast<uint32_t>(q.Int(0));
  info.selfNode = static_cast<uint16_t>(q.Int(1));
  info.hub = q.Int(2) != 0;
  info.name = AsText(q.Blob(3));
  info.selfAddress = q.Text(4);
  info.hubAddress = q.Text(5);
  info.hubKey = AsArray<32>(q.Blob(6));
  info.selfKey = AsArray<32>(q.Blob(7));
  info.outbound = q.Text(8);
  info.inbound = q.Text(9);
  info.edition = q.Text(10);
  // Game ids use all 64 bits while SQLite integers are signed. A large id is stored as a negative
  // number and the cast back restores it, so comparisons in SQL must bind the id with the same
  // cast.
  info.gameId = static_cast<uint64_t>(q.Int(11));
  info.leagueDay = static_cast<uint32_t>(q.Int(12));
  info.dayDate = q.Text(13);
  info.resendAfter = static_cast<int>(q.Int(14));
  info.scanCount = q.Int(15);
  info.nextSequence = static_cast<uint64_t>(q.Int(16));
  info.resetDue = static_cast<uint64_t>(q.Int(17));
  info.claimed = q.Int(18) != 0;
  return info;
}

std::vector<NodeInfo> Board::Nodes() {
  std::vector<NodeInfo> nodes;
  Statement q(db_, "SELECT node, address, bbs, public_key FROM nodes ORDER BY node");
  while (q.Step()) {
    nodes.push_back(
        {static_cast<uint16_t>(q.Int(0)), q.Text(1), AsText(q.Blob(2)), AsArray<32>(q.Blob(3))});
  }
  return nodes;
}

// The acknowledgements this board can give: one number per origin, meaning everything up to and
// including it was received. Origins still at 0 are left out, since there is nothing to
// acknowledge.
std::vector<Ack> Board::ReceivedVector() {
  std::vector<Ack> acks;
  Statement q(db_, "SELECT origin, sequence FROM received WHERE sequence > 0 ORDER BY origin");
  while (q.Step())
    acks.push_back({static_cast<uint16_t>(q.Int(0)), static_cast<uint64_t>(q.Int(1))});
  return acks;
}

// An origin without a row counts as 0, so the first packet expected from it is number 1 unless a
// welcome has set another start.
uint64_t Board::ReceivedFrom(uint16_t origin) {
  Statement q(db_, "SELECT sequence FROM received WHERE origin = ?");
  q.Bind(origin);
  return q.Step() ? static_cast<uint64_t>(q.Int(0)) : 0;
}

// Every listed node but this board and the one given. The hub passes a packet's origin so that it
// is not relayed back to its sender; 0, the destination that stands for all boards, leaves out
// just this board.
std::vector<uint16_t> Board::Members(uint16_t except) {
  std::vector<uint16_t> members;
  Statement q(db_, "SELECT node FROM nodes WHERE node <> ? AND node <> ? ORDER BY node");
  q.Bind(info_.selfNode).Bind(except);
  while (q.Step()) members.push_back(static_cast<uint16_t>(q.Int(0)));
  return members;
}

NodeList Board::CurrentNodeList() {
  NodeList list;
  // Nodes() returns a temporary vector that lives as long as this loop, so its strings can be
  // moved out instead of copied.
  for (NodeInfo& n : Nodes()) {
    list.nodes.push_back({n.node, std::move(n.address), std::move(n.bbs), n.key});
  }
  return list;
}

// Logs a packet that was not applied, for example one that was damaged or of an earlier game. It
// runs inside the caller's transaction, so the entry disappears if the toss is rolled back.
void Board::Aside(const std::string& file, const std::string& reason, uint16_t origin,
                  uint64_t sequence, int64_t now) {
  Statement q(db_, "INSERT INTO aside(at, file, reason, origin, sequence) VALUES (?, ?, ?, ?, ?)");
  q.Bind(now).Bind(file).Bind(reason);
  // Origin 0 means the packet could not be read far enough to know its sender. Both columns are
  // then NULL instead of a misleading 0.
  if (origin != 0) {
    q.Bind(origin).Bind(static_cast<int64_t>(sequence));
  } else {
    q.BindNull().BindNull();
  }
  q.Run();
  // Trims by id rather than by count: with a highest id of 1500, rows up to 500 go. The newest row
  // is never removed, so ids keep growing and the arithmetic holds.
  Statement(db_, "DELETE FROM aside WHERE id <= (SELECT max(id) FROM aside) - ?")
      .Bind(kKeptRows)
      .Run();
}

// Logs a file that the caller has already moved, with its new name, when no origin or sequence is
// at hand. It does not trim; the next call of Aside does that for the whole table.
void Board::RecordAside(const std::string& file, const std::string& kept_as,
                        const std::string& reason, const Moment& moment) {
  Statement(db_, "INSERT INTO aside(at, file, kept_as, reason) VALUES (?, ?, ?, ?)")
      .Bind(moment.now)
      .Bind(file)
      .Bind(kept_as)
      .Bind(reason)
      .Run();
}

// Adds where the file went to the newest entry with that name, as an earlier arrival may have had
// the same one. Entries for held packets carry the " (held)" suffix, so they do not match the
// arrival's plain name.
void Board::NoteKeptAs(const std::string& file, const std::string& kept_as) {
  Statement(db_,
            "UPDATE aside SET kept_as = ? WHERE id = (SELECT max(id) FROM aside WHERE file = ?)")
      .Bind(kept_as)
      .Bind(file)
      .Run();
}

// ---- Receiving

TossReport Board::Toss(const std::vector<Arrival>& arrivals, const Moment& moment) {
  // All arrivals of one toss share a single transaction: either every result in the report is in
  // the database or none is. The caller should therefore act on the files only after seeing
  // report.ok.
  TossReport report;
  if (!ok()) {
    report.error = error();
    return report;
  }
  db_.Begin();
  info_ = Info();
  Context context{moment, false, {}, false};
  for (const Arrival& arrival : arrivals) {
    context.file = arrival.name;
    TossResult result = Receive(arrival, context);
    // An old game's packet is both counted and logged, while a held one is neither a failure nor
    // logged here. The log entry needs the reason, so it is written before the result is moved
    // into the report.
    if (result.fate == Fate::kAside || result.fate == Fate::kOldGame) {
      Aside(arrival.name, result.reason, result.origin, result.sequence, moment.now);
    }
    report.results.push_back(std::move(result));
  }
  report.standingsChanged = context.standingsChanged;
  report.ok = db_.Commit();
  if (!report.ok) {
    report.error = db_.error();
    report.busy = db_.busy();
    // After a failed commit the results describe changes that did not last. Clearing them keeps
    // the caller from moving or deleting files whose content was not stored; they can be tossed
    // again.
    report.results.clear();
  }
  return report;
}

// Judges one arrival in a fixed order: readable, right league, known sender, signature, settings,
// then acknowledgements, then sequence and game. The early returns set a reason and leave the fate
// that TossResult starts with. Nothing is written before the settings check has passed.
TossResult Board::Receive(const Arrival& arrival, Context& context) {
  TossResult result;
  const DecodedPacket decoded = DecodePacket(arrival.bytes);
  if (!decoded.packet) {
    result.reason = "damaged: it " + decoded.error;
    return result;
  }
  const Packet& packet = *decoded.packet;
  const Header& h = packet.header;
  // Set before the further checks so that a refusal from here on can be logged with its sender and
  // number. Until the signature has been checked they are just what the packet claims.
  result.origin = h.origin;
  result.sequence = h.sequence;
  if (h.league != info_.league) {
    result.reason = "another league (" + std::to_string(h.league) + ", this board is in " +
                    std::to_string(info_.league) + ")";
    return result;
  }
  PublicKey key{};
  {
    Statement q(db_, "SELECT public_key FROM nodes WHERE node = ?");
    q.Bind(h.origin);
    if (!q.Step()) {
      result.reason = "unknown node " + std::to_string(h.origin);
      return result;
    }
    // The key comes from this board's own node list, never from the packet. A sender therefore has
    // to be in the list before anything it sends can be read.
    key = AsArray<32>(q.Blob(0));
  }
  if (!SignatureHolds(arrival.bytes, key)) {
    result.reason = "bad signature: not signed by node " + std::to_string(h.origin) + "'s key";
    return result;
  }
  if (h.origin == info_.selfNode) {
    result.reason = "comes from this board itself";
    return result;
  }
  // The hash covers the edition and the rules version. Boards that differ in either have figures
  // and limits that cannot be compared, so their packets are refused before they touch the
  // sequence.
  if (h.settings != HashSettings(info_.edition, kRulesVersion)) {
    result.reason = "settings differ from this board's (edition " + info_.edition +
                    ", rules version " + std::to_string(kRulesVersion) + ")";
    return result;
  }

  // The highest sequence is kept through max, because packets may arrive out of order; the time
  // and league day are simply those of the latest arrival. Duplicates and acknowledgement packets
  // are counted here too.
  Statement(db_,
            "INSERT INTO seen(node, last_at, last_day, last_sequence, packets) "
            "VALUES (?, ?, ?, ?, 1) ON CONFLICT(node) DO UPDATE SET last_at = excluded.last_at, "
            "last_day = excluded.last_day, last_sequence = max(last_sequence, "
            "excluded.last_sequence), packets = packets + 1")
      .Bind(h.origin)
      .Bind(context.moment.now)
      .Bind(h.leagueDay)
      .Bind(static_cast<int64_t>(h.sequence))
      .Run();

  // Acknowledgements count only from the next hop: on the hub every
  // packet's origin is the member that sent it; a member hears only the hub.
  if (info_.hub || h.origin == kHubNode) TakeAcks(h.origin, h.acks);
  // A member takes its league day from the hub and only moves it forward, so a late packet with an
  // older day changes nothing. This happens even when the packet is then held or found to be a
  // duplicate.
  if (!info_.hub && h.origin == kHubNode && h.leagueDay > info_.leagueDay) {
    info_.leagueDay = h.leagueDay;
    Statement(db_, "UPDATE league SET league_day = ? WHERE id = 1").Bind(h.leagueDay).Run();
  }

  // Packets without a sequence carry acknowledgements and nothing else. They must stop here:
  // compared with the received number, 0 would look like a duplicate and provoke another
  // acknowledgement in return.
  if (h.sequence == 0) {
    result.fate = Fate::kAcknowledged;
    return result;
  }

  // Together with the test below, 0 tells that nothing from the hub has been counted yet, so the
  // welcome is looked for at the very start and not again later.
  const uint64_t received = ReceivedFrom(h.origin);
  if (!info_.welcomed() && h.origin == kHubNode && received == 0) {
    // The first the hub sends this board is its welcome: where each
    // origin's sequence starts for this board.
    for (const Record& record : packet.records) {
      if (record.type != static_cast<uint16_t>(RecordType::kWelcome)) continue;
      const Decoded<Welcome> welcome = DecodeWelcome(record.body);
      // Every member gets the welcomes of new boards, so both the record and the packet must name
      // this board. Without a match the packet goes on to be held like any other that comes before
      // the welcome.
      if (!welcome.value || welcome.value->node != info_.selfNode ||
          h.destination != info_.selfNode) {
        continue;
      }
      for (const Ack& base : welcome.value->base) {
        // From here on the other boards' packets are expected from the number after the base. With
        // a base of 20 for some node, its packet 21 is the next one; anything held up to 20 is
        // history and is dropped.
        Statement(db_, "INSERT OR REPLACE INTO received(origin, sequence) VALUES (?, ?)")
            .Bind(base.node)
            .Bind(static_cast<int64_t>(base.sequence))
            .Run();
        Statement(db_, "DELETE FROM held WHERE origin = ? AND sequence <= ?")
            .Bind(base.node)
            .Bind(static_cast<int64_t>(base.sequence))
            .Run();
      }
      // One below the welcome's own number, so that this same packet is the next in line and
      // passes through the normal checks and Apply. A welcome numbered 12 stores 11 here, and
      // Apply then raises it to 12.
      Statement(db_, "INSERT OR REPLACE INTO received(origin, sequence) VALUES (1, ?)")
          .Bind(static_cast<int64_t>(h.sequence - 1))
          .Run();
      Statement(db_, "DELETE FROM held WHERE origin = 1 AND sequence < ?")
          .Bind(static_cast<int64_t>(h.sequence))
          .Run();
      // The copy in memory changes with the row, because the checks that follow in this same call
      // ask welcomed() and compare the packet's game with info_.
      info_.gameId = h.gameId;
      Statement(db_, "UPDATE league SET game_id = ? WHERE id = 1")
          .Bind(static_cast<int64_t>(h.gameId))
          .Run();
      break;
    }
  }

  // A game this board has never been in: on the hub, and from the hub,
  // none of the league's; from another member, one the hub has started and
  // whose reset has not reached this board yet (it waits for it).
  const GameOf game = info_.welcomed() ? WhichGame(h.gameId) : GameOf::kCurrent;
  if (game == GameOf::kUnknown && (info_.hub || h.origin == kHubNode)) {
    result.reason = "stale game id (this league's game is another)";
    return result;
  }
  const uint64_t from = ReceivedFrom(h.origin);
  if (h.sequence <= from) {
    // A resend whose acknowledgement went missing: acknowledge again.
    const uint16_t peer = info_.hub ? h.origin : kHubNode;
    // Forgetting what was last reported makes this origin look unacknowledged to the next Scan,
    // which then sends the acknowledgement again. Without this the sender would go on resending a
    // packet that is already here.
    Statement(db_, "DELETE FROM reported WHERE peer = ? AND origin = ?")
        .Bind(peer)
        .Bind(h.origin)
        .Run();
    result.reason = "duplicate: sequence " + std::to_string(h.sequence) + " of node " +
                    std::to_string(h.origin) + " was applied before";
    return result;
  }
  // Three reasons to wait: no welcome yet, a gap before this packet, or another member's packet of
  // a game whose reset is still on its way. The last one is held even when its number is exactly
  // the next.
  if (!info_.welcomed() || h.sequence > from + 1 || game == GameOf::kUnknown) {
    // Limits how much one origin can make this board store while a packet is missing. The
    // subtraction cannot wrap, as numbers up to from were already turned away as duplicates.
    if (info_.welcomed() && h.sequence - from > kMaxHeldAhead) {
      result.reason = "too far ahead: sequence " + std::to_string(h.sequence) + " of node " +
                      std::to_string(h.origin) + " while " + std::to_string(from + 1) +
                      " is awaited";
      return result;
    }
    Statement q(
        db_, "INSERT OR IGNORE INTO held(origin, sequence, bytes, arrived_at) VALUES (?, ?, ?, ?)");
    q.Bind(h.origin)
        .Bind(static_cast<int64_t>(h.sequence))
        .BindBlob(arrival.bytes)
        .Bind(context.moment.now)
        .Run();
    // INSERT OR IGNORE changes no row when the same origin and sequence are waiting already, so a
    // resend of a held packet is reported as a duplicate and the first copy stays.
    if (db_.Changes() == 0) {
      result.reason = "duplicate: sequence " + std::to_string(h.sequence) + " of node " +
                      std::to_string(h.origin) + " is already held";
      return result;
    }
    result.fate = Fate::kHeld;
    result.reason = !info_.welcomed() ? "waiting for the hub's welcome"
                    : game == GameOf::kUnknown
                        ? "waiting for the hub's new league game"
                        : "waiting for sequence " + std::to_string(from + 1) + " of node " +
                              std::to_string(h.origin);
    return result;
  }

  std::string refusal;
  const bool earlier = game == GameOf::kEarlier;
  // A refusal returns before the received number moves, so the packet is not acknowledged. The
  // sender will offer it again, and later packets of that origin are held behind it.
  if (!Apply(packet, arrival.bytes, context, refusal, earlier)) {
    result.reason = refusal;
    return result;
  }
  result.fate = earlier ? Fate::kOldGame : Fate::kApplied;
  if (earlier) result.reason = kEarlierGameReason;
  result.applied.push_back({h.origin, h.sequence});
  // This packet may have closed a gap, so whatever was waiting right behind it is applied in the
  // same toss.
  DrainHeld(h.origin, context, result);
  if (context.gameChanged) {
    // A new game: what waited for it from the other boards comes next.
    context.gameChanged = false;
    // The origins are gathered first and drained after the query has ended, since DrainHeld
    // deletes from the very table being read.
    std::vector<uint16_t> origins;
    {
      Statement q(db_, "SELECT DISTINCT origin FROM held ORDER BY origin");
      while (q.Step()) origins.push_back(static_cast<uint16_t>(q.Int(0)));
    }
    for (uint16_t origin : origins) DrainHeld(origin, context, result);
  }
  return result;
}

// Applies held packets of one origin for as long as the next number is there. With 7 just applied
// and 8, 9 and 11 held, it applies 8 and 9 and stops at 10. League, signature and settings were
// checked before a packet was put in held, so they are not looked at again.
void Board::DrainHeld(uint16_t origin, Context& context, TossResult& result) {
  for (;;) {
    const uint64_t next = ReceivedFrom(origin) + 1;
    std::vector<uint8_t> bytes;
    {
      Statement q(db_, "SELECT bytes FROM held WHERE origin = ? AND sequence = ?");
      q.Bind(origin).Bind(static_cast<int64_t>(next));
      if (!q.Step()) return;
      bytes = q.Blob(0);
    }
    const DecodedPacket decoded = DecodePacket(bytes);
    // The game has to be judged anew, as a reset may have arrived since the packet was held: what
    // was unknown then can be the current game now, and what was current can be an earlier one.
    const GameOf game =
        decoded.packet ? WhichGame(decoded.packet->header.gameId) : GameOf::kUnknown;
    // Another member's packet of a game whose reset has not come yet stays.
    if (decoded.packet && game == GameOf::kUnknown && !info_.hub && origin != kHubNode) return;
    // Removed before it is applied: whether it succeeds or is refused, the held copy has served
    // its purpose.
    Statement(db_, "DELETE FROM held WHERE origin = ? AND sequence = ?")
        .Bind(origin)
        .Bind(static_cast<int64_t>(next))
        .Run();
    std::string refusal;
    if (!decoded.packet) {
      refusal = "damaged: it " + decoded.error;
    } else if (game == GameOf::kUnknown) {
      refusal = "stale game id (this league's game is another)";
    } else if (Apply(*decoded.packet, bytes, context, refusal, game == GameOf::kEarlier)) {
      // Listed under the arrival that released it, so one file's result can name several packets.
      result.applied.push_back({origin, next});
      if (game == GameOf::kEarlier) {
        Aside(context.file + " (held)", kEarlierGameReason, origin, next, context.moment.now);
      }
      continue;
    }
    // A refused packet leaves a gap at its own number, so the ones behind it cannot follow yet.
    // Draining stops until the sender's resend fills the gap.
    Aside(context.file + " (held)", refusal, origin, next, context.moment.now);
    return;
  }
}

// Checks the whole packet first, then stores its records, counts its sequence and, on the hub,
// queues it for the others. With earlier_game set the records are checked but not stored, while
// counting and relaying go on as usual. It relies on the caller's transaction and on the packet
// being the next of its origin.
bool Board::Apply(const Packet& packet, std::span<const uint8_t> bytes, Context& context,
                  std::string& refusal, bool earlier_game) {
  const Header& h = packet.header;
  const bool from_hub = h.origin == kHubNode;
  // Every record is checked before any is applied: all or nothing.
  std::optional<Standings> standings;
  // Records that describe a whole state are kept once each, so a repeated one replaces the former.
  // Orders, results, claims and edits are separate events, and every one of them is kept.
  std::optional<News> news;
  std::optional<NodeList> nodes;
  std::optional<Settings> settings;
  std::vector<Order> orders;
  std::vector<Result> results;
  std::vector<WinClaim> claims;
  std::optional<Winner> winner;
  std::optional<Reset> reset;
  std::vector<SysopEdit> edits;
  for (const Record& record : packet.records) {
    const auto type = static_cast<RecordType>(record.type);
    bool known = false;
    // Lists the record types this code can apply; a number outside these cases leaves known false.
    // A new type needs an entry here as well as in the decoding switch below, or its packets are
    // refused.
    switch (type) {
      case RecordType::kStandings:
      case RecordType::kNews:
      case RecordType::kNodeList:
      case RecordType::kSettings:
      case RecordType::kWelcome:
      case RecordType::kOrder:
      case RecordType::kResult:
      case RecordType::kWinClaim:
      case RecordType::kWinner:
      case RecordType::kReset:
      case RecordType::kSysopEdit:
        known = true;
        break;
    }
    if (!known || record.version != kRecordVersion) {
      refusal = "needs a newer pewleague: " + RecordTypeName(record.type) + " version " +
                std::to_string(record.version);
      return false;
    }
    // These records change what a board believes about the league itself. The origin was proven by
    // its signature in Receive, so comparing it with the hub's number is enough here.
    const bool hub_only = type == RecordType::kNodeList || type == RecordType::kSettings ||
                          type == RecordType::kWelcome || type == RecordType::kWinner ||
                          type == RecordType::kReset;
    if (hub_only && !from_hub) {
      refusal = "only the hub sends a " + RecordTypeName(record.type) + " record";
      return false;
    }
    std::string error;
    // Both helpers overwrite error with the decoder's message, which is empty on success. It is
    // tested after each record, so a later good record cannot hide an earlier bad one.
    auto take = [&error](auto decoded, auto& into) {
      error = decoded.error;
      if (decoded.value) into = std::move(*decoded.value);
    };
    auto add = [&error](auto decoded, auto& list) {
      error = decoded.error;
      if (decoded.value) list.push_back(std::move(*decoded.value));
    };
    switch (type) {
      case RecordType::kStandings:
        take(DecodeStandings(record.body), standings);
        break;
      case RecordType::kNews:
        take(DecodeNews(record.body), news);
        break;
      case RecordType::kNodeList:
        take(DecodeNodeList(record.body), nodes);
        break;
      case RecordType::kSettings:
        take(DecodeSettings(record.body), settings);
        break;
      case RecordType::kWelcome:
        // The welcome is only checked here. Its effect, the starting sequences and the game id,
        // had to take place in Receive before this packet could count as the next one.
        error = DecodeWelcome(record.body).error;
        break;
      case RecordType::kOrder:
        add(DecodeOrder(record.body), orders);
        break;
      case RecordType::kResult:
        add(DecodeResult(record.body), results);
        break;
      case RecordType::kWinClaim:
        add(DecodeWinClaim(record.body), claims);
        break;
      case RecordType::kWinner:
        take(DecodeWinner(record.body), winner);
        break;
      case RecordType::kReset:
        take(DecodeReset(record.body), reset);
        break;
      case RecordType::kSysopEdit:
        add(DecodeSysopEdit(record.body), edits);
        break;
    }
    if (!error.empty()) {
      refusal = "damaged " + RecordTypeName(record.type) + " record: " + error;
      return false;
    }
  }

  // A packet of an earlier game is only counted: its records belong to a
  // game this board no longer plays.
  const bool for_me = !earlier_game && (h.destination == 0 || h.destination == info_.selfNode);
  // Destination 0 means every board. A packet addressed to another member still reaches this one,
  // skips this block and is counted below, because one run of numbers serves all destinations.
  if (for_me) {
    if (settings) {
      // Only the name is stored. The edition and rules version were already compared through the
      // hash in the packet's header.
      Statement(db_, "UPDATE league SET name = ? WHERE id = 1")
          .BindBlob(AsBytes(settings->name))
          .Run();
    }
    if (nodes) {
      std::set<uint16_t> before;
      for (const NodeInfo& n : Nodes()) before.insert(n.node);
      // The list replaces the old one as a whole, so boards that left vanish without a record of
      // their own. The old numbers were saved first to tell who is new and who is gone.
      Statement(db_, "DELETE FROM nodes").Run();
      bool someone_new = false;
      for (const NodeEntry& n : nodes->nodes) {
        Statement(db_, "INSERT INTO nodes(node, address, bbs, public_key) VALUES (?, ?, ?, ?)")
            .Bind(n.node)
            .Bind(n.address)
            .BindBlob(AsBytes(n.bbs))
            .BindBlob(n.key)
            .Run();
        // Example on node 3, with the old list 1, 2, 3 and the new list 1, 3, 4: node 4 was not in
        // the set and is new, while 2 is left over and is treated as gone. For this board's own
        // entry the first test fails, so the erase on the next line removes it.
        if (n.node != info_.selfNode && before.erase(n.node) == 0) someone_new = true;
        before.erase(n.node);
      }
      // A new board has none of the others' standings: everyone sends theirs again.
      if (someone_new) Statement(db_, "UPDATE league SET standings_due = 1 WHERE id = 1").Run();
      for (uint16_t gone : before) {
        Statement(db_, "DELETE FROM boards WHERE node = ?").Bind(gone).Run();
        // With the node's key gone nothing more can be received from it, so packets waiting behind
        // a gap would stay for good.
        Statement(db_, "DELETE FROM held WHERE origin = ?").Bind(gone).Run();
        context.standingsChanged = true;
      }
    }
    // The sysop's edits first: the standings of the same packet show them.
    for (const SysopEdit& e : edits) {
      // Stored before the fair play check as well: CheckFairPlay looks in this table to note
      // whether a sudden rise came with an edit by the sysop.
      Statement(db_,
                "INSERT INTO edits(node, slot, handle, change, league_day, at) "
                "VALUES (?, ?, ?, ?, ?, ?)")
          .Bind(h.origin)
          .Bind(e.slot)
          .BindBlob(AsBytes(e.handle))
          .BindBlob(AsBytes(e.change))
          .Bind(h.leagueDay)
          .Bind(context.moment.now)
          .Run();
    }
    if (standings) {
      // Must run before SaveStandings, which deletes the earlier figures that this check measures
      // against.
      CheckFairPlay(h.origin, *standings, h.leagueDay, context.moment.now);
      SaveStandings(h.origin, *standings, h.sequence, h.leagueDay, context.moment.now);
      context.standingsChanged = true;
    }
    if (news) {
      for (const std::string& line : news->lines) {
        AddNews(h.origin, h.sequence, line, context.moment.now);
      }
      context.standingsChanged = true;
    }
    // Stricter than for_me: an order or result needs one exact receiver, so those in a packet for
    // every board are passed over.
    const bool mine = h.destination == info_.selfNode;
    for (const Order& order : orders) {
      if (!mine) break;
      // Applied to the game's files by the next settling (game_link.h).
      Statement(db_,
                "INSERT INTO effects(key, kind, origin, sequence, game_id, body, arrived_at) "
                "VALUES (?, 1, ?, ?, ?, ?, ?)")
          .Bind(static_cast<int64_t>(NewGameId()))
          .Bind(h.origin)
          .Bind(static_cast<int64_t>(h.sequence))
          .Bind(static_cast<int64_t>(h.gameId))
          .BindBlob(EncodeOrder(order))
          .Bind(context.moment.now)
          .Run();
    }
    for (const Result& r : results) {
      if (!mine) break;
      // The test for an empty outcome lets the first answer win. A second result for the same
      // order, or one for an order not in the table, changes no row and is skipped below.
      Statement update(db_,
                       "UPDATE orders SET outcome = ?, result = ?, result_at = ? "
                       "WHERE id = ? AND outcome IS NULL");
      update.Bind(static_cast<int64_t>(r.outcome))
          .BindBlob(EncodeResult(r))
          .Bind(context.moment.now)
          .Bind(static_cast<int64_t>(r.orderId))
          .Run();
      // Only the first result of an order this board sent tells its caller.
      if (db_.Changes() == 0) continue;
      Statement(db_,
                "INSERT INTO effects(key, kind, origin, sequence, game_id, body, arrived_at) "
                "VALUES (?, 2, ?, ?, ?, ?, ?)")
          .Bind(static_cast<int64_t>(NewGameId()))
          .Bind(h.origin)
          .Bind(static_cast<int64_t>(h.sequence))
          .Bind(static_cast<int64_t>(h.gameId))
          .BindBlob(EncodeResult(r))
          .Bind(context.moment.now)
          .Run();
    }
    for (const WinClaim& claim : claims) {
      // Claims matter to the hub alone, because it decides between them. A member counts the
      // packet and ignores the claim.
      if (!info_.hub) break;
      Statement(db_,
                "INSERT INTO claims(node, slot, handle, league_day, at) VALUES (?, ?, ?, ?, ?)")
          .Bind(h.origin)
          .Bind(claim.slot)
          .BindBlob(AsBytes(claim.handle))
          .Bind(h.leagueDay)
          .Bind(context.moment.now)
          .Run();
    }
    if (winner) {
      // The single row with id 1 is replaced, so the hub's decision stands whatever was stored
      // before. The league day kept is the day of the claim, not that of the announcement.
      Statement(db_,
                "INSERT OR REPLACE INTO winner(id, node, slot, handle, bbs, league_day, at) "
                "VALUES (1, ?, ?, ?, ?, ?, ?)")
          .Bind(winner->node)
          .Bind(winner->slot)
          .BindBlob(AsBytes(winner->handle))
          .BindBlob(AsBytes(winner->bbs))
          .Bind(winner->claimDay)
          .Bind(context.moment.now)
          .Run();
      AddNews(h.origin, h.sequence,
              TravelText(winner->handle + " of " + winner->bbs + " won the league's game!",
                         kMaxNewsLength),
              context.moment.now);
      context.standingsChanged = true;
    }
    if (reset) {
      // Last of all records, since ApplyReset deletes standings, edits and open effects, and that
      // includes any this packet has just brought. The flag sends Receive on to the packets that
      // waited for the new game.
      ApplyReset(reset->gameId, context.moment.now);
      context.gameChanged = true;
      context.standingsChanged = true;
    }
  }

  // Written for every accepted packet, also one for another board or of an earlier game; otherwise
  // its number would look like a gap and block all that follow from this origin.
  Statement(db_, "INSERT OR REPLACE INTO received(origin, sequence) VALUES (?, ?)")
      .Bind(h.origin)
      .Bind(static_cast<int64_t>(h.sequence))
      .Run();

  if (info_.hub) {
    // Kept, unchanged, for every other member that does not have it yet.
    Statement(db_,
              "INSERT INTO packets(origin, sequence, destination, bytes, made_at) "
              "VALUES (?, ?, ?, ?, ?)")
        .Bind(h.origin)
        .Bind(static_cast<int64_t>(h.sequence))
        .Bind(h.destination)
        .BindBlob(bytes)
        .Bind(context.moment.now)
        .Run();
    int queued = 0;
    for (uint16_t member : Members(h.origin)) {
      // Inserts a row only if the member's acknowledged number for this origin is below this
      // sequence. A member that has acknowledged 9 is not sent 9 again but is sent 10; one without
      // an entry counts as 0.
      Statement q(db_,
                  "INSERT INTO outbox(peer, origin, sequence, queued_at) SELECT ?, ?, ?, ? "
                  "WHERE coalesce((SELECT sequence FROM peer_acks WHERE peer = ? AND origin = ?), "
                  "0) < ?");
      q.Bind(member).Bind(h.origin).Bind(static_cast<int64_t>(h.sequence)).Bind(context.moment.now);
      q.Bind(member).Bind(h.origin).Bind(static_cast<int64_t>(h.sequence)).Run();
      queued += db_.Changes();
    }
    // Nobody is waiting for it, for instance when the sender is the only member. TakeAcks would
    // never come to delete it, as that happens when an outbox row goes.
    if (queued == 0) {
      Statement(db_, "DELETE FROM packets WHERE origin = ? AND sequence = ?")
          .Bind(h.origin)
          .Bind(static_cast<int64_t>(h.sequence))
          .Run();
    }
  }
  return db_.ok();
}

// Acknowledgements are cumulative: a number for an origin covers all lower ones too. The method
// frees what that peer no longer needs and then whatever no other peer is waiting for.
void Board::TakeAcks(uint16_t peer, const std::vector<Ack>& acks) {
  for (const Ack& ack : acks) {
    // The larger number is kept, because a delayed packet may carry an older vector than one
    // already processed.
    Statement(db_,
              "INSERT INTO peer_acks(peer, origin, sequence) VALUES (?, ?, ?) "
              "ON CONFLICT(peer, origin) DO UPDATE SET sequence = max(sequence, excluded.sequence)")
        .Bind(peer)
        .Bind(ack.node)
        .Bind(static_cast<int64_t>(ack.sequence))
        .Run();
    // An acknowledgement of 12 clears 10, 11 and 12 for this peer at once. The rows of other peers
    // for the same packets stay.
    Statement(db_, "DELETE FROM outbox WHERE peer = ? AND origin = ? AND sequence <= ?")
        .Bind(peer)
        .Bind(ack.node)
        .Bind(static_cast<int64_t>(ack.sequence))
        .Run();
    // If no outbox row went, no packet has lost its last waiting peer, so the search below can be
    // skipped.
    if (db_.Changes() == 0) continue;
    // On the hub one packet serves several members. Its bytes go only with the last outbox row
    // that refers to them.
    Statement(db_,
              "DELETE FROM packets WHERE origin = ? AND sequence <= ? AND NOT EXISTS (SELECT 1 "
              "FROM outbox o WHERE o.origin = packets.origin AND o.sequence = packets.sequence)")
        .Bind(ack.node)
        .Bind(static_cast<int64_t>(ack.sequence))
        .Run();
  }
}

void Board::SaveStandings(uint16_t node, const Standings& standings, uint64_t sequence,
                          uint32_t day, int64_t now) {
  // Deleting the board takes its player rows along through ON DELETE CASCADE, which SQLite carries
  // out only on connections with foreign keys turned on. Without that, the inserts below would
  // collide with the old slots.
  Statement(db_, "DELETE FROM boards WHERE node = ?").Bind(node).Run();
  Statement(db_, "INSERT INTO boards(node, sequence, league_day, updated_at) VALUES (?, ?, ?, ?)")
      .Bind(node)
      .Bind(static_cast<int64_t>(sequence))
      .Bind(day)
      .Bind(now)
      .Run();
  Statement q(db_,
              "INSERT INTO players(node, slot, handle, church_name, street, church_street, "
              "members, choir, cash, righteousness, scandals, best_item, winner) "
              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  for (const StandingsPlayer& p : standings.players) {
    // The statement is prepared once and used for every player. SQLite does not accept new
    // bindings on a statement that has been stepped and not yet reset.
    q.Reset();
    q.Bind(node)
        .Bind(p.slot)
        .BindBlob(AsBytes(p.handle))
        .BindBlob(AsBytes(p.churchName))
        .Bind(p.street)
        .Bind(p.churchStreet)
        .Bind(p.members)
        .Bind(p.choir)
        .BindReal(p.cash)
        .Bind(p.righteousness)
        .Bind(p.scandals)
        .Bind(p.bestItem)
        .Bind(p.winner ? 1 : 0)
        .Run();
  }
}

// Reads back what SaveStandings stored. The slot order matters, because Scan compares this list
// with the current one entry by entry and a different order would look like a change.
std::optional<Standings> Board::StoredStandings(uint16_t node) {
  {
    // Separates a board with no standings yet, which gives nullopt, from one that sent an empty
    // list of players. Scan and CheckFairPlay treat the two differently.
    Statement q(db_, "SELECT 1 FROM boards WHERE node = ?");
    q.Bind(node);
    if (!q.Step()) return std::nullopt;
  }
  Standings standings;
  Statement q(db_,
              "SELECT slot, handle, church_name, street, church_street, members, choir, cash, "
              "righteousness, scandals, best_item, winner FROM players WHERE node = ? "
              "ORDER BY slot");
  q.Bind(node);
  while (q.Step()) {
    StandingsPlayer p;
    p.slot = static_cast<uint8_t>(q.Int(0));
    p.handle = AsText(q.Blob(1));
    p.churchName = AsText(q.Blob(2));
    p.street = static_cast<int16_t>(q.Int(3));
    p.churchStreet = static_cast<int16_t>(q.Int(4));
    p.members = static_cast<int16_t>(q.Int(5));
    p.choir = static_cast<int16_t>(q.Int(6));
    p.cash = q.Real(7);
    p.righteousness = static_cast<int16_t>(q.Int(8));
    p.scandals = static_cast<int16_t>(q.Int(9));
    p.bestItem = static_cast<int16_t>(q.Int(10));
    p.winner = q.Int(11) != 0;
    standings.players.push_back(std::move(p));
  }
  return standings;
}

// ---- Sending

std::string Board::NextSpoolName() {
  // The counter is stored in the database, so names go on from one run to the next. Node 3 with
  // counter 26 gives 0030001a.pwl. The counter part starts over after 1,048,575 names.
  Statement q(db_,
              "UPDATE league SET spool_counter = spool_counter + 1 WHERE id = 1 "
              "RETURNING spool_counter");
  const int64_t counter = q.Step() ? q.Int(0) : 0;
  q.Run();
  // Three hex digits of the node and five of a counter: names differ
  // between boards too, so the hub's inbound seldom has to rename one.
  const uint32_t value = (static_cast<uint32_t>(info_.selfNode & 0xFFF) << 20) |
                         static_cast<uint32_t>(counter & 0xFFFFF);
  return Hex8(value) + ".pwl";
}

// Numbers, signs and stores one packet and queues it for each given peer. Nothing is sent yet: the
// next Scan finds it in the outbox. The caller must have begun a transaction, so that a number is
// not used up without its packet.
uint64_t Board::MakePacket(uint16_t destination, const std::vector<Record>& records,
                           const std::vector<uint16_t>& peers, const SecretKey& key, int64_t now) {
  uint64_t sequence = 0;
  {
    // Takes a number and raises the counter in one statement. With next_sequence at 7 the row
    // becomes 8 and this packet is number 7.
    Statement q(db_,
                "UPDATE league SET next_sequence = next_sequence + 1 WHERE id = 1 "
                "RETURNING next_sequence - 1");
    sequence = q.Step() ? static_cast<uint64_t>(q.Int(0)) : 0;
    q.Run();
  }
  info_.nextSequence = sequence + 1;
  Header h;
  h.league = info_.league;
  h.gameId = info_.gameId;
  h.origin = info_.selfNode;
  h.destination = destination;
  h.sequence = sequence;
  h.leagueDay = info_.leagueDay;
  h.settings = HashSettings(info_.edition, kRulesVersion);
  // Each new packet carries the full acknowledgement vector at the moment it is made. A resend
  // uses the stored bytes, so it repeats the vector of that time.
  h.acks = ReceivedVector();
  const std::vector<uint8_t> bytes = EncodePacket(h, records, key);
  Statement(db_,
            "INSERT INTO packets(origin, sequence, destination, bytes, made_at) "
            "VALUES (?, ?, ?, ?, ?)")
      .Bind(info_.selfNode)
      .Bind(static_cast<int64_t>(sequence))
      .Bind(destination)
      .BindBlob(bytes)
      .Bind(now)
      .Run();
  for (uint16_t peer : peers) {
    Statement(db_, "INSERT INTO outbox(peer, origin, sequence, queued_at) VALUES (?, ?, ?, ?)")
        .Bind(peer)
        .Bind(info_.selfNode)
        .Bind(static_cast<int64_t>(sequence))
        .Bind(now)
        .Run();
    // The vector travels in this packet's header, so it counts as told to the peer. Scan compares
    // with these rows and then makes no separate acknowledgement packet.
    for (const Ack& ack : h.acks) {
      Statement(db_, "INSERT OR REPLACE INTO reported(peer, origin, sequence) VALUES (?, ?, ?)")
          .Bind(peer)
          .Bind(ack.node)
          .Bind(static_cast<int64_t>(ack.sequence))
          .Run();
    }
  }
  // A hub without members has nobody to acknowledge the packet, so it would stay forever. The
  // number remains used, and numbering goes on from the next.
  if (peers.empty()) {
    Statement(db_, "DELETE FROM packets WHERE origin = ? AND sequence = ?")
        .Bind(info_.selfNode)
        .Bind(static_cast<int64_t>(sequence))
        .Run();
  }
  return sequence;
}

namespace {

// What changed on this board worth telling the league.
std::vector<std::string> NewsBetween(const Standings& before, const Standings& after,
                                     const std::string& bbs) {
  std::vector<std::string> lines;
  std::map<uint8_t, const StandingsPlayer*> old;
  // Holds pointers into before instead of copies, which is fine as long as the caller's standings
  // outlive this function.
  for (const StandingsPlayer& p : before.players) old[p.slot] = &p;
  for (const StandingsPlayer& p : after.players) {
    const auto found = old.find(p.slot);
    // A slot can pass to another person, so the handle has to match too. A new handle in an old
    // slot counts as a new player and gets the line about taking up preaching.
    const bool same_player = found != old.end() && found->second->handle == p.handle;
    if (!same_player) lines.push_back(p.handle + " took up preaching on " + bbs + ".");
    // Announced when the mark first appears. A player who was already a winner in the earlier
    // standings is not announced with every scan.
    if (p.winner && (!same_player || !found->second->winner)) {
      lines.push_back(p.handle + " of " + bbs + " won the game!");
    }
  }
  for (std::string& line : lines) line = TravelText(line, kMaxNewsLength);
  return lines;
}

}  // namespace

// Makes this board's new packets and lists everything due to go, all in one transaction. own is
// empty when there are no standings to offer. The outbox is not marked as sent here: the caller
// writes the files and then calls Sent for each, so a file that could not be written comes up
// again in the next scan.
ScanReport Board::Scan(const std::optional<Standings>& own, const SecretKey& key,
                       const Moment& moment) {
  ScanReport report;
  if (!ok()) {
    report.error = error();
    return report;
  }
  db_.Begin();
  info_ = Info();
  // Resends are timed in scans, not hours. The count is raised first so that the resend test below
  // and the later calls of Sent work with this scan's number.
  Statement(db_, "UPDATE league SET scan_count = scan_count + 1 WHERE id = 1").Run();
  info_.scanCount += 1;
  if (info_.hub && info_.dayDate != moment.today) {
    // The hub's own date alone: no clock is compared with another's.
    info_.leagueDay += 1;
    info_.dayDate = moment.today;
    Statement(db_, "UPDATE league SET league_day = ?, day_date = ? WHERE id = 1")
        .Bind(info_.leagueDay)
        .Bind(moment.today)
        .Run();
    report.newDay = true;
  }
  report.welcomed = info_.welcomed();
  // The league is a star: a member exchanges files with the hub alone, and the hub with every
  // member. Packets for other members therefore also go to the hub first.
  const std::vector<uint16_t> peers = info_.hub ? Members(0) : std::vector<uint16_t>{kHubNode};

  if (info_.welcomed()) {
    bool due = false;
    {
      Statement q(db_, "SELECT standings_due FROM league WHERE id = 1");
      due = q.Step() && q.Int(0) != 0;
    }
    std::string bbs = "this board";
    for (const NodeInfo& n : Nodes()) {
      if (n.node == info_.selfNode) bbs = n.bbs;
    }
    // Files still waiting to start the league's new game hold the old one:
    // nothing of them goes.
    const std::optional<Standings> mine = info_.resetDue == 0 ? own : std::nullopt;
    // A player God found worthy here is claimed once a game; the hub
    // decides between the claims.
    if (mine && !info_.claimed && !CurrentWinner()) {
      // The loop keeps the last player it finds with the mark, so with several of them the one
      // furthest down the list is claimed.
      const StandingsPlayer* worthy = nullptr;
      for (const StandingsPlayer& p : mine->players) {
        if (p.winner) worthy = &p;  // the game names the highest-numbered
      }
      if (worthy != nullptr) {
        if (info_.hub) {
          // The hub writes its own claim straight into the table, because its packets never come
          // back to it. It competes there with the members' claims on equal terms.
          Statement(db_,
                    "INSERT INTO claims(node, slot, handle, league_day, at) VALUES (?, ?, ?, ?, ?)")
              .Bind(info_.selfNode)
              .Bind(worthy->slot)
              .BindBlob(AsBytes(worthy->handle))
              .Bind(info_.leagueDay)
              .Bind(moment.now)
              .Run();
        } else {
          Queue(kHubNode, RecordType::kWinClaim, EncodeWinClaim({worthy->slot, worthy->handle}));
        }
        // Set once the claim is stored or queued and cleared only by a reset, so later scans with
        // the same winner do not claim again.
        Statement(db_, "UPDATE league SET claimed = 1 WHERE id = 1").Run();
        info_.claimed = true;
      }
    }
    // Before the queue is read below, so that the announcement of a winner decided now leaves with
    // this very scan.
    if (info_.hub) DecideWinner(moment);

    // Read before SaveStandings further down replaces it. It serves both to find out whether
    // anything changed and to word the news.
    const std::optional<Standings> before = StoredStandings(info_.selfNode);
    // Standings go when somebody needs them again, when none were stored yet, or when a player's
    // figures differ. An unchanged board sends none, which keeps quiet scans small.
    const bool standings = mine && (due || !before || !(before->players == mine->players));
    std::vector<Record> records;
    News news;
    if (standings) {
      records.push_back(EncodeStandings(*mine));
      // With nothing to compare against, every player would be announced as new, so the first
      // standings of a board or a game bring no such news.
      if (before) news.lines = NewsBetween(*before, *mine, bbs);
    }
    {
      Statement q(db_, "SELECT id, text FROM pending_news ORDER BY id");
      std::vector<int64_t> taken;
      // Takes only as many waiting lines as there is room for beside the news of this scan. The
      // rest keep their rows and their order and go with a later scan.
      while (q.Step() && news.lines.size() < kMaxNewsLines) {
        taken.push_back(q.Int(0));
        news.lines.push_back(AsText(q.Blob(1)));
      }
      for (int64_t id : taken)
        Statement(db_, "DELETE FROM pending_news WHERE id = ?").Bind(id).Run();
    }
    // The lines from NewsBetween alone can exceed the limit. Those beyond it are dropped and not
    // kept for later.
    if (news.lines.size() > kMaxNewsLines) news.lines.resize(kMaxNewsLines);
    if (!news.lines.empty()) records.push_back(EncodeNews(news));
    // What waits to go: records for every board join these, the others go
    // in a packet for the board that acts on them.
    std::map<uint16_t, std::vector<Record>> addressed;
    {
      Statement q(db_, "SELECT destination, type, body FROM sendq ORDER BY id");
      while (q.Step()) {
        const auto destination = static_cast<uint16_t>(q.Int(0));
        Record r{static_cast<uint16_t>(q.Int(1)), kRecordVersion, q.Blob(2)};
        (destination == 0 ? records : addressed[destination]).push_back(std::move(r));
      }
      Statement(db_, "DELETE FROM sendq").Run();
    }
    // The map is sorted, so destination 0 comes first and its packets get the lower numbers. An
    // empty list makes no packet at all.
    addressed[0] = std::move(records);
    for (auto& [destination, list] : addressed) {
      // Cuts a long list into packets of at most kMaxRecords records. If that were 10, then 23
      // records would give packets of 10, 10 and 3, each with its own sequence.
      for (std::size_t first = 0; first < list.size(); first += kMaxRecords) {
        const auto last = std::min(list.size(), first + kMaxRecords);
        const std::vector<Record> part(list.begin() + static_cast<std::ptrdiff_t>(first),
                                       list.begin() + static_cast<std::ptrdiff_t>(last));
        const uint64_t sequence = MakePacket(destination, part, peers, key, moment.now);
        // The standings are the first record of the list for all boards, so they are in its first
        // packet. That is the sequence stored with them below.
        if (destination == 0 && first == 0) report.madeSequence = sequence;
      }
    }
    if (standings) {
      // From now on these are the figures the next scan compares with. They are saved only when
      // they were sent, so small changes cannot slip by unsent.
      SaveStandings(info_.selfNode, *mine, report.madeSequence, info_.leagueDay, moment.now);
      report.standingsChanged = true;
      Statement(db_, "UPDATE league SET standings_due = 0 WHERE id = 1").Run();
    }
  }

  // What goes to each next hop: packets never sent, and those sent
  // resend_after scans ago without an acknowledgement since.
  {
    // A packet sent in scan 10 with resend_after 3 is due again in scan 13. The order by sequence
    // lets a peer that reads its files in turn apply them without holding any.
    Statement q(db_,
                "SELECT o.peer, o.origin, o.sequence, p.bytes, o.last_name, o.last_sent_scan "
                "FROM outbox o JOIN packets p ON p.origin = o.origin AND p.sequence = o.sequence "
                "WHERE o.last_sent_scan IS NULL OR ? - o.last_sent_scan >= ? "
                "ORDER BY o.peer, o.origin, o.sequence");
    q.Bind(info_.scanCount).Bind(info_.resendAfter);
    while (q.Step()) {
      Outgoing out;
      out.peer = static_cast<uint16_t>(q.Int(0));
      out.origin = static_cast<uint16_t>(q.Int(1));
      out.sequence = static_cast<uint64_t>(q.Int(2));
      out.bytes = q.Blob(3);
      out.previousName = q.Text(4);
      // A scan number in last_sent_scan means the packet went out before under previousName; NULL
      // means it never did.
      out.resend = !q.IsNull(5);
      report.outgoing.push_back(std::move(out));
    }
  }

  // Acknowledgements alone, to a next hop that has not been told what this
  // board now holds: a member tells the hub everything it received (the
  // hub relays by it), the hub tells a member only about its own packets.
  if (info_.welcomed() || info_.hub) {
    const std::vector<Ack> vector = ReceivedVector();
    for (uint16_t peer : peers) {
      bool behind = false;
      for (const Ack& ack : vector) {
        // On the hub only the peer's own entry decides whether a packet is needed. Otherwise each
        // packet from one member would cause an acknowledgement to all the others.
        if (info_.hub && ack.node != peer) continue;
        Statement q(db_, "SELECT sequence FROM reported WHERE peer = ? AND origin = ?");
        q.Bind(peer).Bind(ack.node);
        if (!q.Step() || static_cast<uint64_t>(q.Int(0)) < ack.sequence) behind = true;
      }
      if (!behind) continue;
      Header h;
      h.league = info_.league;
      h.gameId = info_.gameId;
      h.origin = info_.selfNode;
      h.destination = peer;
      // Number 0 keeps it out of the sequence: it is not stored, not resent and not acknowledged.
      // If it gets lost, the peer resends its packet, Receive drops the reported row, and the next
      // scan makes a new one.
      h.sequence = 0;
      h.leagueDay = info_.leagueDay;
      h.settings = HashSettings(info_.edition, kRulesVersion);
      h.acks = vector;
      Outgoing out;
      out.peer = peer;
      out.origin = info_.selfNode;
      out.bytes = EncodePacket(h, {}, key);
      report.outgoing.push_back(std::move(out));
      // The full vector was sent even if just one entry was behind, so all its entries are marked
      // as told.
      for (const Ack& ack : vector) {
        Statement(db_, "INSERT OR REPLACE INTO reported(peer, origin, sequence) VALUES (?, ?, ?)")
            .Bind(peer)
            .Bind(ack.node)
            .Bind(static_cast<int64_t>(ack.sequence))
            .Run();
      }
    }
  }
  // Every outgoing file gets a fresh name, resends too. It is done before the commit because the
  // names use up the counter in the league row.
  for (Outgoing& out : report.outgoing) out.freshName = NextSpoolName();

  report.ok = db_.Commit();
  if (!report.ok) {
    report.error = db_.error();
    report.busy = db_.busy();
    // Packets made in this scan are gone with the rollback and their numbers will be used again,
    // so files with them must not go out.
    report.outgoing.clear();
  }
  return report;
}

// Notes that the caller has written one of the files from Scan's report. It uses the scan number
// left in info_, so it belongs on the same Board after a successful Scan.
bool Board::Sent(const Outgoing& packet, const std::string& name, const Moment& moment) {
  // Acknowledgement packets have no outbox row, so there is nothing to note for them.
  if (packet.sequence == 0) return true;
  Statement(db_,
            "UPDATE outbox SET last_sent_scan = ?, last_sent_at = ?, "
            "first_sent_at = coalesce(first_sent_at, ?), sends = sends + 1, last_name = ? "
            "WHERE peer = ? AND origin = ? AND sequence = ?")
      .Bind(info_.scanCount)
      .Bind(moment.now)
      .Bind(moment.now)
      .Bind(name)
      .Bind(packet.peer)
      .Bind(packet.origin)
      .Bind(static_cast<int64_t>(packet.sequence))
      .Run();
  return db_.ok();
}

// ---- Play between boards

DayBounds DayBoundsFor(const std::string& edition) {
  // The most a day of play can bring one player by the game's rules (the
  // README's "Fair play" tells how). Nobody joins a choir that outnumbers
  // the street (99 at most) and one yes brings members / 8 singers (the
  // adult edition / 15); converted whores bring the members up to 10 x
  // (street + choir) until the night holds them to the church's room.
  const bool adult = edition == "adult";
  // The usual edition gives 99 + 1980 / 8 = 346.5 singers and 10 x 445.5 = 4,455 members; the
  // adult one 99 + 1980 / 15 = 231 and 3,300. The 10.0 keeps the division from dropping the half.
  const double choir = 99 + 10.0 * (99 + 99) / (adult ? 15 : 8);
  const double members = 10 * (99 + choir);
  // Cash: TV time, at most 20 hours a purchase of 15 minutes (67 purchases
  // in a day's 1,000 minutes), each hour bringing at most 9 x $3,000 (the
  // adult edition 29 x $3,000) for its $10,000; one service's plate (it
  // ends the day) of members x mood 15 x 11 x item 10; and $1,000,000 for
  // the lesser gifts (altar calls, the choirboy's purse).
  const double per_hour = (adult ? 29.0 : 9.0) * 3000 - 10000;
  DayBounds b;
  // For the usual edition: 1,340 hours x $17,000 = $22,780,000, plus 4,455 x 1,650 = $7,350,750
  // from the plate, plus $1,000,000, in all $31,130,750 a day. The adult edition comes to
  // $109,625,000.
  b.cash = 67 * 20 * per_hour + members * 15 * 11 * 10 + 1000000;
  b.members = members;
  b.choir = choir;
  return b;
}

// Tells the game being played from one that has ended and from one never heard of. The games table
// is filled by ApplyReset, so a board recognises just those earlier games that it took part in
// itself.
Board::GameOf Board::WhichGame(uint64_t game_id) {
  if (game_id == info_.gameId) return GameOf::kCurrent;
  Statement q(db_, "SELECT 1 FROM games WHERE game_id = ?");
  q.Bind(static_cast<int64_t>(game_id));
  return q.Step() ? GameOf::kEarlier : GameOf::kUnknown;
}

// Stores one line under this board's current league day and drops rows whose id is 1000 or more
// below the newest. Sequence 0 marks news made here and not brought by a packet.
void Board::AddNews(uint16_t node, uint64_t sequence, const std::string& line, int64_t now) {
  Statement(db_, "INSERT INTO news(node, sequence, league_day, text, at) VALUES (?, ?, ?, ?, ?)")
      .Bind(node)
      .Bind(static_cast<int64_t>(sequence))
      .Bind(info_.leagueDay)
      .BindBlob(AsBytes(line))
      .Bind(now)
      .Run();
  Statement(db_, "DELETE FROM news WHERE id <= (SELECT max(id) FROM news) - ?")
      .Bind(kKeptRows)
      .Run();
}

// Leaves a record for the next Scan, which puts it into a packet. Destination 0 sends it to all
// boards. A reset before that scan empties the queue.
void Board::Queue(uint16_t destination, RecordType type, const std::vector<uint8_t>& body) {
  Statement(db_, "INSERT INTO sendq(destination, type, body) VALUES (?, ?, ?)")
      .Bind(destination)
      .Bind(static_cast<int64_t>(type))
      .BindBlob(body)
      .Run();
}

// Switches this board to another game, on the hub from StartNewGame and on a member from Apply.
// The ended game is noted before info_.gameId is overwritten, so that its late packets are still
// recognised and counted. Sequences, acknowledgements and packets under way are left alone:
// numbering runs on across games.
void Board::ApplyReset(uint64_t game_id, int64_t now) {
  Statement(db_, "INSERT OR IGNORE INTO games(game_id, ended_at) VALUES (?, ?)")
      .Bind(static_cast<int64_t>(info_.gameId))
      .Bind(now)
      .Run();
  // reset_due holds the new game's id until FilesReset confirms that the game's files have been
  // started anew. Until then Scan sends no standings from them.
  Statement(db_,
            "UPDATE league SET game_id = ?, reset_due = ?, claimed = 0, standings_due = 1 "
            "WHERE id = 1")
      .Bind(static_cast<int64_t>(game_id))
      .Bind(static_cast<int64_t>(game_id))
      .Run();
  info_.gameId = game_id;
  info_.resetDue = game_id;
  info_.claimed = false;
  // The old game's standings, claims, marks and what waited for its files
  // are history; each board sends its new game's standings.
  for (const char* sql :
       {"DELETE FROM claims", "DELETE FROM winner", "DELETE FROM marks", "DELETE FROM edits",
        "DELETE FROM boards", "DELETE FROM effects WHERE settled_at IS NULL", "DELETE FROM sendq",
        "DELETE FROM orders"}) {
    Statement(db_, sql).Run();
  }
  AddNews(kHubNode, 0, "A new game of the league began.", now);
}

// Returns the new game's id, or 0 with error set. The reset itself waits in the outbox for the
// next Scan.
uint64_t Board::StartNewGame(const SecretKey& key, const Moment& moment, std::string& error) {
  if (!ok()) {
    error = this->error();
    return 0;
  }
  db_.Begin();
  info_ = Info();
  if (!info_.hub) {
    db_.Rollback();
    error = "only the hub starts a new league game";
    return 0;
  }
  // 0 stands for no game and is the failure value here, so it is never used. A number equal to the
  // current or an earlier game is drawn again, as its packets could not be told apart.
  uint64_t game_id = 0;
  while (game_id == 0 || WhichGame(game_id) != GameOf::kUnknown) game_id = NewGameId();
  // Made in the game that ends, so every board still in it applies it.
  MakePacket(
      0, {{static_cast<uint16_t>(RecordType::kReset), kRecordVersion, EncodeReset(Reset{game_id})}},
      Members(0), key, moment.now);
  // Only after the reset packet is made: MakePacket puts info_.gameId in the header, and a member
  // would refuse a hub packet with a game id it does not know.
  ApplyReset(game_id, moment.now);
  if (!db_.Commit()) {
    error = db_.error();
    return 0;
  }
  return game_id;
}

// Picks the winner on the hub, once per game, and announces it. It does nothing while a winner is
// stored or no claim is old enough.
void Board::DecideWinner(const Moment& moment) {
  if (CurrentWinner()) return;
  // A league day's claims are decided once the hub has started the next:
  // by league day, then in the order they arrived.
  Winner w;
  {
    // On league day 6 the claims of day 5 and before are considered. A claim of day 4 that arrives
    // after one of day 5 still goes first, as long as no winner has been decided. Waiting a day
    // gives slower members a chance.
    Statement q(db_,
                "SELECT node, slot, handle, league_day FROM claims WHERE league_day < ? "
                "ORDER BY league_day, id LIMIT 1");
    q.Bind(info_.leagueDay);
    if (!q.Step()) return;
    w.node = static_cast<uint16_t>(q.Int(0));
    w.slot = static_cast<uint8_t>(q.Int(1));
    w.handle = AsText(q.Blob(2));
    w.claimDay = static_cast<uint32_t>(q.Int(3));
  }
  // The board's name is stored with the winner, so it remains even if that board leaves the league
  // later.
  w.bbs = TravelText(BbsOf(w.node), kMaxBbsNameLength);
  Statement(db_,
            "INSERT INTO winner(id, node, slot, handle, bbs, league_day, at) "
            "VALUES (1, ?, ?, ?, ?, ?, ?)")
      .Bind(w.node)
      .Bind(w.slot)
      .BindBlob(AsBytes(w.handle))
      .BindBlob(AsBytes(w.bbs))
      .Bind(w.claimDay)
      .Bind(moment.now)
      .Run();
  // The hub does not receive its own announcement, so it writes the news itself. Members write the
  // same line when the winner record reaches Apply.
  AddNews(info_.selfNode, 0,
          TravelText(w.handle + " of " + w.bbs + " won the league's game!", kMaxNewsLength),
          moment.now);
  Queue(0, RecordType::kWinner, EncodeWinner(w));
}

std::optional<LeagueWinner> Board::CurrentWinner() {
  Statement q(db_, "SELECT node, slot, handle, bbs, league_day, at FROM winner WHERE id = 1");
  if (!q.Step()) return std::nullopt;
  LeagueWinner w;
  w.winner.node = static_cast<uint16_t>(q.Int(0));
  w.winner.slot = static_cast<uint8_t>(q.Int(1));
  w.winner.handle = AsText(q.Blob(2));
  w.winner.bbs = AsText(q.Blob(3));
  w.winner.claimDay = static_cast<uint32_t>(q.Int(4));
  w.at = q.Int(5);
  return w;
}

// A claim may come from a board that has left the list since; it then gets a plain name made from
// its number.
std::string Board::BbsOf(uint16_t node) {
  Statement q(db_, "SELECT bbs FROM nodes WHERE node = ?");
  q.Bind(node);
  return q.Step() ? AsText(q.Blob(0)) : "node " + std::to_string(node);
}

// Compares a board's new standings with its stored ones and marks rises beyond what the days
// between allow. It only takes notes: Apply saves the standings either way.
void Board::CheckFairPlay(uint16_t node, const Standings& standings, uint32_t day, int64_t now) {
  uint32_t before_day = 0;
  int64_t before_at = 0;
  {
    Statement q(db_, "SELECT league_day, updated_at FROM boards WHERE node = ?");
    q.Bind(node);
    // A board's first standings have nothing to be measured against.
    if (!q.Step()) return;
    before_day = static_cast<uint32_t>(q.Int(0));
    before_at = q.Int(1);
  }
  const std::optional<Standings> before = StoredStandings(node);
  if (!before) return;
  // An equal or earlier day gives 0 instead of wrapping round to a huge unsigned number, which
  // would make every limit meaningless.
  const uint32_t days = day > before_day ? day - before_day : 0;
  // The day of the earlier standings may have had most of its play still
  // to come: one day more than the days between them.
  const double allowance = days + 1.0;
  // The sender passed the settings check in Receive, so this board's edition is also the sender's.
  const DayBounds bounds = DayBoundsFor(info_.edition);
  for (const StandingsPlayer& p : standings.players) {
    // Measured from the same player's earlier figures, or from a new
    // player's (enrolled since: $1,500 and nobody).
    double cash = 1500, members = 0, choir = 0;
    for (const StandingsPlayer& b : before->players) {
      // Slot and handle must both match. Otherwise a new player in a used slot would be measured
      // from the former player's figures.
      if (b.slot != p.slot || b.handle != p.handle) continue;
      cash = b.cash;
      members = b.members;
      choir = b.choir;
    }
    const struct {
      const char* field;
      double was, now, bound;
    } checks[] = {{"cash", cash, p.cash, bounds.cash * allowance},
                  {"members", members, static_cast<double>(p.members), bounds.members * allowance},
                  {"choir", choir, static_cast<double>(p.choir), bounds.choir * allowance}};
    for (const auto& c : checks) {
      // Only rises count; a loss gives a negative difference and passes. With standings of day 5
      // and then day 7, a player may gain up to three days' worth.
      if (c.now - c.was <= c.bound) continue;
      bool edited = false;
      {
        // Looks for an edit stored since the earlier standings arrived, including those of the
        // packet being applied. The mark is still made, with a note that an edit may explain it.
        Statement e(db_, "SELECT 1 FROM edits WHERE node = ? AND slot = ? AND at >= ?");
        e.Bind(node).Bind(p.slot).Bind(before_at);
        edited = e.Step();
      }
      Statement(db_,
                "INSERT INTO marks(node, slot, handle, field, before, after, days, bound, "
                "league_day, at, edited) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
          .Bind(node)
          .Bind(p.slot)
          .BindBlob(AsBytes(p.handle))
          .Bind(c.field)
          .BindReal(c.was)
          .BindReal(c.now)
          .Bind(days)
          .BindReal(c.bound)
          .Bind(day)
          .Bind(now)
          .Bind(edited ? 1 : 0)
          .Run();
    }
  }
  Statement(db_, "DELETE FROM marks WHERE id <= (SELECT max(id) FROM marks) - ?")
      .Bind(kKeptRows)
      .Run();
}

// Newest first. A negative limit means no limit to SQLite.
std::vector<FairPlayMark> Board::Marks(int limit) {
  std::vector<FairPlayMark> marks;
  Statement q(db_,
              "SELECT node, slot, handle, field, before, after, days, bound, league_day, at, "
              "edited FROM marks ORDER BY id DESC LIMIT ?");
  q.Bind(limit);
  while (q.Step()) {
    FairPlayMark m;
    m.node = static_cast<uint16_t>(q.Int(0));
    m.slot = static_cast<uint8_t>(q.Int(1));
    m.handle = AsText(q.Blob(2));
    m.field = q.Text(3);
    m.before = q.Real(4);
    m.after = q.Real(5);
    m.days = static_cast<uint32_t>(q.Int(6));
    m.bound = q.Real(7);
    m.leagueDay = static_cast<uint32_t>(q.Int(8));
    m.at = q.Int(9);
    m.edited = q.Int(10) != 0;
    marks.push_back(std::move(m));
  }
  return marks;
}

// Lists what still has to be applied to the game's files, in the order it arrived. It changes
// nothing: an effect stays open until RecordSettled is given its key.
std::vector<PendingEffect> Board::PendingEffects() {
  std::vector<PendingEffect> effects;
  Statement q(db_,
              "SELECT key, kind, origin, body FROM effects WHERE settled_at IS NULL "
              "AND game_id = ? ORDER BY id");
  // Read afresh because this method begins no transaction and info_ may be older than the last
  // reset. Effects of another game are left out.
  q.Bind(static_cast<int64_t>(Info().gameId));
  while (q.Step()) {
    PendingEffect e;
    e.key = q.Int(0);
    e.kind = q.Int(1) == 2 ? PendingEffect::Kind::kResult : PendingEffect::Kind::kOrder;
    e.origin = static_cast<uint16_t>(q.Int(2));
    const std::vector<uint8_t> body = q.Blob(3);
    if (e.kind == PendingEffect::Kind::kOrder) {
      Decoded<Order> order = DecodeOrder(body);
      if (!order.value) continue;
      e.order = std::move(*order.value);
    } else {
      Decoded<Result> result = DecodeResult(body);
      if (!result.value) continue;
      e.result = std::move(*result.value);
      // A result names its order by id alone. The details of who sent what to whom come from the
      // row RecordSettled stored when the order left, and without that row the result cannot be
      // told to anyone.
      Statement o(db_,
                  "SELECT kind, node, from_slot, from_handle, to_slot, to_handle, whore, text "
                  "FROM orders WHERE id = ?");
      o.Bind(static_cast<int64_t>(e.result.orderId));
      if (!o.Step()) continue;
      e.order.id = e.result.orderId;
      e.order.kind = static_cast<OrderKind>(o.Int(0));
      e.orderNode = static_cast<uint16_t>(o.Int(1));
      e.order.fromSlot = static_cast<uint8_t>(o.Int(2));
      e.order.fromHandle = AsText(o.Blob(3));
      e.order.toSlot = static_cast<uint8_t>(o.Int(4));
      e.order.toHandle = AsText(o.Blob(5));
      e.order.whore = static_cast<uint8_t>(o.Int(6));
      e.order.text = AsText(o.Blob(7));
    }
    effects.push_back(std::move(e));
  }
  return effects;
}

// Lets the settling code ask whether an effect still waits. A key that is unknown or already
// settled gives false, so the effect is not applied twice.
bool Board::IsOpenEffect(int64_t key) {
  Statement q(db_, "SELECT 1 FROM effects WHERE key = ? AND settled_at IS NULL");
  q.Bind(key);
  return q.Step();
}

// True while an entry of the league box is remembered as taken in. The memory ends when
// RecordSettled lists the id as dropped.
bool Board::HasTaken(uint64_t id) {
  Statement q(db_, "SELECT 1 FROM taken WHERE id = ?");
  q.Bind(static_cast<int64_t>(id));
  return q.Step();
}

// Stores in one transaction what a pass over the game's files brought: entries read from the box,
// outcomes of effects, and entries no longer in the box. An empty return means success.
std::string Board::RecordSettled(
    const std::vector<BoxEntry>& taken,
    const std::vector<std::pair<int64_t, std::vector<uint8_t>>>& outcomes,
    const std::vector<uint64_t>& dropped, const Moment& moment) {
  if (!ok()) return error();
  db_.Begin();
  info_ = Info();
  for (const BoxEntry& e : taken) {
    Statement(db_, "INSERT OR IGNORE INTO taken(id) VALUES (?)")
        .Bind(static_cast<int64_t>(e.id))
        .Run();
    // An entry seen before changes no row and is skipped. If an earlier pass was recorded but the
    // box still holds the entry, the order is therefore not sent a second time.
    if (db_.Changes() == 0) continue;
    if (e.type == static_cast<uint16_t>(RecordType::kOrder)) {
      Decoded<Order> d = DecodeOrder(e.body);
      // An entry that cannot be read or has no valid destination remains marked as taken, so it is
      // not tried again with every pass.
      if (!d.value || e.destination < 1 || e.destination > kMaxNode) continue;
      const Order& o = *d.value;
      // Kept so that the answer can be matched later: Apply fills in the outcome by this id and
      // PendingEffects reads the names back.
      Statement(db_,
                "INSERT OR IGNORE INTO orders(id, kind, node, from_slot, from_handle, to_slot, "
                "to_handle, whore, text, made_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
          .Bind(static_cast<int64_t>(o.id))
          .Bind(static_cast<int64_t>(o.kind))
          .Bind(e.destination)
          .Bind(o.fromSlot)
          .BindBlob(AsBytes(o.fromHandle))
          .Bind(o.toSlot)
          .BindBlob(AsBytes(o.toHandle))
          .Bind(o.whore)
          .BindBlob(AsBytes(o.text))
          .Bind(moment.now)
          .Run();
      Queue(e.destination, RecordType::kOrder, e.body);
    } else if (e.type == static_cast<uint16_t>(RecordType::kSysopEdit)) {
      Decoded<SysopEdit> d = DecodeSysopEdit(e.body);
      if (!d.value) continue;
      Statement(db_,
                "INSERT INTO edits(node, slot, handle, change, league_day, at) "
                "VALUES (?, ?, ?, ?, ?, ?)")
          .Bind(info_.selfNode)
          .Bind(d.value->slot)
          .BindBlob(AsBytes(d.value->handle))
          .BindBlob(AsBytes(d.value->change))
          .Bind(info_.leagueDay)
          .Bind(moment.now)
          .Run();
      // Goes to all boards, because each of them checks the standings for itself and needs to know
      // of the edit.
      Queue(0, RecordType::kSysopEdit, e.body);
    }
  }
  for (const auto& [key, outcome] : outcomes) {
    int64_t kind = 0;
    uint16_t origin = 0;
    std::vector<uint8_t> body;
    {
      Statement q(db_,
                  "SELECT kind, origin, body FROM effects WHERE key = ? AND settled_at IS NULL");
      q.Bind(key);
      // An unknown or already settled key is passed over, so repeating an outcome does not queue a
      // second answer.
      if (!q.Step()) continue;
      kind = q.Int(0);
      origin = static_cast<uint16_t>(q.Int(1));
      body = q.Blob(2);
    }
    // Only the settled mark closes an effect. It is set in the same transaction that queues the
    // answer, so neither can happen without the other.
    Statement(db_, "UPDATE effects SET settled_at = ?, outcome = ? WHERE key = ?")
        .Bind(moment.now)
        .BindBlob(outcome)
        .Bind(key)
        .Run();
    // A sabotage is answered: the board it came from tells its caller.
    if (kind == 1 && !outcome.empty()) Queue(origin, RecordType::kResult, outcome);
  }
  // Done after the entries above were taken in, so an id in both lists ends up forgotten. Its
  // number is no longer in the box and needs no guard.
  for (uint64_t id : dropped) {
    Statement(db_, "DELETE FROM taken WHERE id = ?").Bind(static_cast<int64_t>(id)).Run();
  }
  // Applied effects are kept a while for status, then go.
  Statement(db_,
            "DELETE FROM effects WHERE settled_at IS NOT NULL AND id <= (SELECT max(id) FROM "
            "effects) - ?")
      .Bind(kKeptRows)
      .Run();
  if (!db_.Commit()) return db_.error();
  return {};
}

// Called once the game's files have been started anew for the given game; after that Scan sends
// standings again.
std::string Board::FilesReset(uint64_t game_id) {
  if (!ok()) return error();
  db_.Begin();
  // The id must match: if yet another reset came in while the files were being written, its mark
  // stays and the files have to be started once more.
  Statement(db_, "UPDATE league SET reset_due = 0 WHERE id = 1 AND reset_due = ?")
      .Bind(static_cast<int64_t>(game_id))
      .Run();
  // The box was written anew with the files: nothing of it waits.
  Statement(db_, "DELETE FROM taken").Run();
  if (!db_.Commit()) return db_.error();
  info_ = Info();
  return {};
}

// ---- The hub's node list

std::string Board::AddNode(const NodeInfo& node, const SecretKey& key, const Moment& moment) {
  if (!ok()) return error();
  db_.Begin();
  info_ = Info();
  if (!info_.hub) {
    db_.Rollback();
    return "only the hub keeps the node list";
  }
  {
    Statement q(db_, "SELECT 1 FROM nodes WHERE node = ?");
    q.Bind(node.node);
    if (q.Step()) {
      db_.Rollback();
      return "node " + std::to_string(node.node) + " is in the league already";
    }
  }
  // Inserted first, so that Members(0) and CurrentNodeList below already include the new board.
  Statement(db_, "INSERT INTO nodes(node, address, bbs, public_key) VALUES (?, ?, ?, ?)")
      .Bind(node.node)
      .Bind(node.address)
      .BindBlob(AsBytes(node.bbs))
      .BindBlob(node.key)
      .Run();
  // The new board starts where the hub stands now: what the others sent
  // before is history it never receives. The welcome, like every packet,
  // goes to every member (it is addressed to the new one; the others only
  // count its sequence).
  const std::vector<Ack> base = ReceivedVector();
  // The number the welcome will get, read before MakePacket raises it. With 40 here the new board
  // is recorded as having the hub's packets up to 39, which agrees with what Receive stores on the
  // other side.
  const uint64_t welcome_sequence = info_.nextSequence;
  for (const Ack& ack : base) {
    Statement(db_, "INSERT OR REPLACE INTO peer_acks(peer, origin, sequence) VALUES (?, ?, ?)")
        .Bind(node.node)
        .Bind(ack.node)
        .Bind(static_cast<int64_t>(ack.sequence))
        .Run();
  }
  Statement(db_, "INSERT OR REPLACE INTO peer_acks(peer, origin, sequence) VALUES (?, 1, ?)")
      .Bind(node.node)
      .Bind(static_cast<int64_t>(welcome_sequence - 1))
      .Run();
  Settings settings{info_.name, info_.edition, kRulesVersion};
  const NodeList list = CurrentNodeList();
  // Must be made before the list for everyone: the new board takes up the hub's sequence at its
  // welcome, and packets with lower numbers count as history to it.
  MakePacket(
      node.node,
      {EncodeSettings(settings), EncodeNodeList(list), EncodeWelcome(Welcome{node.node, base})},
      Members(0), key, moment.now);
  // Everyone else learns the new list, and the new board's key.
  MakePacket(0, {EncodeNodeList(list)}, Members(0), key, moment.now);
  // Waits for the hub's next Scan, which puts it in a news record for all boards.
  Statement(db_, "INSERT INTO pending_news(text) VALUES (?)")
      .BindBlob(AsBytes(TravelText(node.bbs + " joined the league.", kMaxNewsLength)))
      .Run();
  // The new board has no standings of the hub either. The members set the same mark for themselves
  // when the list shows them somebody new.
  Statement(db_, "UPDATE league SET standings_due = 1 WHERE id = 1").Run();
  if (!db_.Commit()) return db_.error();
  return {};
}

// Takes a member off the hub's list and tells those who remain. The removed board is not told,
// since it is no longer among the peers when the packet is made.
std::string Board::RemoveNode(uint16_t node, const SecretKey& key, const Moment& moment) {
  if (!ok()) return error();
  db_.Begin();
  info_ = Info();
  if (!info_.hub) {
    db_.Rollback();
    return "only the hub keeps the node list";
  }
  if (node == kHubNode) {
    db_.Rollback();
    return "the hub cannot leave its own league";
  }
  // The name is fetched now, because the news below needs it after the row is gone.
  std::string bbs;
  {
    Statement q(db_, "SELECT bbs FROM nodes WHERE node = ?");
    q.Bind(node);
    if (!q.Step()) {
      db_.Rollback();
      return "node " + std::to_string(node) + " is not in the league";
    }
    bbs = AsText(q.Blob(0));
  }
  Statement(db_, "DELETE FROM nodes WHERE node = ?").Bind(node).Run();
  // Without this the hub would go on resending to a board that no longer answers, and the packets
  // would never be freed.
  Statement(db_, "DELETE FROM outbox WHERE peer = ?").Bind(node).Run();
  Statement(db_, "DELETE FROM peer_acks WHERE peer = ?").Bind(node).Run();
  Statement(db_, "DELETE FROM reported WHERE peer = ?").Bind(node).Run();
  Statement(db_, "DELETE FROM held WHERE origin = ?").Bind(node).Run();
  Statement(db_, "DELETE FROM boards WHERE node = ?").Bind(node).Run();
  // Some packets may have waited for the removed board alone. TakeAcks will not come across them
  // any more, so they are cleared here.
  Statement(db_,
            "DELETE FROM packets WHERE NOT EXISTS (SELECT 1 FROM outbox o WHERE "
            "o.origin = packets.origin AND o.sequence = packets.sequence)")
      .Run();
  // Made after the deletions, so neither the list nor the peers include the removed board. On
  // receiving it, members drop that board's standings and held packets.
  MakePacket(0, {EncodeNodeList(CurrentNodeList())}, Members(0), key, moment.now);
  Statement(db_, "INSERT INTO pending_news(text) VALUES (?)")
      .BindBlob(AsBytes(TravelText(bbs + " left the league.", kMaxNewsLength)))
      .Run();
  if (!db_.Commit()) return db_.error();
  return {};
}

}  // namespace pewq::league
