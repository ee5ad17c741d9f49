/*
 * Produces league standings from two sources: the roster of a running game's state, and the league
 * database, which is only read here. For the full table, players are first grouped by node, then
 * given their marks, then this board's group is swapped for the caller's own standings, and last
 * all groups are flattened and ranked. The database reads share one connection and one
 * transaction, and errors are tested once after the last query.
 */
#include "league/table.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>

#include "league/names.h"
#include "league/sqlite.h"
#include "league/wire.h"
#include "state/rules.h"

namespace pewq::league {

namespace {

std::string Trimmed(std::string_view text, std::size_t max_length) {
  // Spaces are stripped after the length limit is applied, so a cut that lands just behind a space
  // leaves none at the end.
  std::string out = TravelText(text, max_length);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Names and news are in code page 437, not UTF-8, so they are read as blobs and copied byte for
// byte.
std::string AsText(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Runs inside the caller's transaction and must be called only for schema 2 or later. A missing
// row leaves the defaults in end.
void ReadEnd(Sqlite& db, LeagueEnd& end) {
  {
    Statement q(db, "SELECT reset_due FROM league WHERE id = 1");
    end.resetDue = q.Step() && q.Int(0) != 0;
  }
  Statement q(db, "SELECT node, handle, bbs FROM winner WHERE id = 1");
  if (q.Step()) {
    end.hasWinner = true;
    end.winnerNode = static_cast<uint16_t>(q.Int(0));
    end.winnerHandle = AsText(q.Blob(1));
    end.winnerBbs = AsText(q.Blob(2));
  }
}

}  // namespace

std::string StandingsHandle(const PlayerRecord& record) {
  return Trimmed(record.handle.view(), 30);
}

Standings StandingsOf(const GameState& state) {
  Standings standings;
  for (int k = 1; k <= kMaxPlayers; ++k) {
    const PlayerRecord& r = state.roster.At(k);
    // Skipped slots leave no gap in the list, so a player's slot is not its index in
    // standings.players.
    if (!IsListed(r)) continue;
    StandingsPlayer p;
    p.slot = static_cast<uint8_t>(k);
    p.handle = StandingsHandle(r);
    p.churchName = Trimmed(r.churchName.view(), 60);
    p.street = r.street;
    p.churchStreet = r.churchStreet;
    p.members = r.members;
    p.choir = r.choir;
    p.cash = r.cash.Value();
    p.righteousness = r.righteousness;
    p.scandals = r.scandals;
    p.bestItem = r.bestItem;
    // Slots count from 1 but these entries from 0: slot 1 reads entry 0.
    p.winner = state.standing.entries.at(static_cast<std::size_t>(k - 1)).winMark == kWinMark;
    standings.players.push_back(std::move(p));
  }
  return standings;
}

void RankPlayers(std::vector<LeaguePlayer>& players) {
  // Streets 5, 7, 5 come out as 7, then the first 5, then the second. A plain std::sort could swap
  // the two equal ones.
  std::stable_sort(players.begin(), players.end(),
                   [](const LeaguePlayer& a, const LeaguePlayer& b) {
                     return a.player.street > b.player.street;
                   });
}

bool HasLeague(const std::filesystem::path& dir) {
  struct stat st {};
  return lstat((dir / kDatabaseFile).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

TableRead ReadLeagueTable(const std::filesystem::path& dir, const std::optional<Standings>& own,
                          LeagueTable& table, std::string& error, int news_lines) {
  struct stat st {};
  // Returns before table is touched. A symbolic link gets past this test, but the Sqlite
  // constructor refuses it, so it ends as kFailed.
  if (lstat((dir / kDatabaseFile).c_str(), &st) != 0) return TableRead::kNoLeague;
  Sqlite db(dir / kDatabaseFile, Sqlite::Mode::kReadOnly, kBusyMs);
  table = LeagueTable{};
  // One read transaction: the boards, players and news of one moment.
  db.Exec("BEGIN");
  {
    Statement q(db, "SELECT league, name, league_day, self_node FROM league WHERE id = 1");
    if (q.Step()) {
      table.league = static_cast<uint32_t>(q.Int(0));
      table.name = AsText(q.Blob(1));
      table.leagueDay = static_cast<uint32_t>(q.Int(2));
      table.selfNode = static_cast<uint16_t>(q.Int(3));
    } else if (db.ok()) {
      // A database without its league row counts as a failure, not as an empty table. The queries
      // below then return no rows.
      db.Fail("no league in it");
    }
  }
  std::map<uint16_t, std::string> names;
  {
    Statement q(db, "SELECT node, bbs FROM nodes ORDER BY node");
    while (q.Step()) names[static_cast<uint16_t>(q.Int(0))] = AsText(q.Blob(1));
  }
  // Boards in node order, players in slot order: the order equal streets keep.
  std::map<uint16_t, std::vector<LeaguePlayer>> boards;
  {
    // The join leaves out players whose node has no row in boards, and gives each player the
    // league day of its board.
    Statement q(db,
                "SELECT p.node, p.slot, p.handle, p.church_name, p.street, p.church_street, "
                "p.members, p.choir, p.cash, p.righteousness, p.scandals, p.best_item, p.winner, "
                "b.league_day FROM players p JOIN boards b ON b.node = p.node "
                "ORDER BY p.node, p.slot");
    while (q.Step()) {
      LeaguePlayer lp;
      lp.node = static_cast<uint16_t>(q.Int(0));
      StandingsPlayer& p = lp.player;
      p.slot = static_cast<uint8_t>(q.Int(1));
      p.handle = AsText(q.Blob(2));
      p.churchName = AsText(q.Blob(3));
      p.street = static_cast<int16_t>(q.Int(4));
      p.churchStreet = static_cast<int16_t>(q.Int(5));
      p.members = static_cast<int16_t>(q.Int(6));
      p.choir = static_cast<int16_t>(q.Int(7));
      p.cash = q.Real(8);
      p.righteousness = static_cast<int16_t>(q.Int(9));
      p.scandals = static_cast<int16_t>(q.Int(10));
      p.bestItem = static_cast<int16_t>(q.Int(11));
      p.winner = q.Int(12) != 0;
      lp.leagueDay = static_cast<uint32_t>(q.Int(13));
      boards[lp.node].push_back(std::move(lp));
    }
  }
  int64_t schema = 0;
  {
    Statement q(db, "PRAGMA user_version");
    if (q.Step()) schema = q.Int(0);
  }
  // Older databases skip these queries, because one failing statement would turn the whole read
  // into kFailed.
  if (schema >= 2) {
    Statement q(db,
                "SELECT node, slot, handle, field, before, after, days, bound, edited FROM marks "
                "ORDER BY id");
    while (q.Step()) {
      const auto node = static_cast<uint16_t>(q.Int(0));
      const auto slot = static_cast<uint8_t>(q.Int(1));
      const std::string handle = AsText(q.Blob(2));
      for (LeaguePlayer& lp : boards[node]) {
        // Both slot and handle must match, so a mark is not passed on to a new player who took
        // over the slot.
        if (lp.player.slot != slot || lp.player.handle != handle) continue;
        lp.marks.push_back({q.Text(3), q.Real(4), q.Real(5), static_cast<uint32_t>(q.Int(6)),
                            q.Real(7), q.Int(8) != 0});
      }
    }
    ReadEnd(db, table.end);
  }
  {
    // The highest ids come first, so the limit keeps the newest lines. SQLite takes a negative
    // limit as no limit.
    Statement q(db, "SELECT node, league_day, text FROM news ORDER BY id DESC LIMIT ?");
    q.Bind(news_lines);
    while (q.Step()) {
      table.news.push_back(
          {static_cast<uint16_t>(q.Int(0)), static_cast<uint32_t>(q.Int(1)), AsText(q.Blob(2))});
    }
  }
  // After a failure this sends nothing; closing the connection ends the transaction instead.
  db.Exec("COMMIT");
  if (!db.ok()) {
    error = db.error();
    // table may be partly filled here, but its players are still empty, as they are added only
    // below.
    return TableRead::kFailed;
  }
  if (own) {
    std::vector<LeaguePlayer>& mine = boards[table.selfNode];
    // Clearing comes first, so an own list without players also removes the stored ones. The new
    // records carry no marks and take the league's current day.
    mine.clear();
    for (const StandingsPlayer& p : own->players) {
      mine.push_back({table.selfNode, {}, p, table.leagueDay, {}});
    }
  }
  for (auto& [node, players] : boards) {
    for (LeaguePlayer& lp : players) {
      const auto name = names.find(node);
      // The map gives nodes in ascending order, which the ranking keeps for equal streets. A node
      // without a row in nodes is shown by number, such as "node 12".
      lp.bbs = name != names.end() ? name->second : "node " + std::to_string(node);
      table.players.push_back(std::move(lp));
    }
  }
  RankPlayers(table.players);
  return TableRead::kRead;
}

}  // namespace pewq::league

namespace pewq::league {

bool ReadLeagueEnd(const std::filesystem::path& dir, LeagueEnd& end, std::string& error) {
  end = LeagueEnd{};
  struct stat st {};
  if (lstat((dir / kDatabaseFile).c_str(), &st) != 0) {
    error = "no league";
    return false;
  }
  Sqlite db(dir / kDatabaseFile, Sqlite::Mode::kReadOnly, kBusyMs);
  // The transaction makes the schema version and the rows read after it belong to the same moment.
  db.Exec("BEGIN");
  int64_t schema = 0;
  {
    Statement q(db, "PRAGMA user_version");
    if (q.Step()) schema = q.Int(0);
  }
  // For an older schema end keeps its defaults and the call still succeeds, so true does not mean
  // that the game has ended.
  if (schema >= 2) ReadEnd(db, end);
  db.Exec("COMMIT");
  if (!db.ok()) {
    error = db.error();
    return false;
  }
  return true;
}

}  // namespace pewq::league
