// The league's standings as every program shows them: each board's players
// from the league database, this board's own straight from its game, ranked
// as the game's bulletin ranks (street, highest first; equal streets keep
// board and slot order). Only reads: the door uses it too, and needs
// nothing but SQLite for it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "league/packet.h"
#include "state/state_files.h"

namespace pewq::league {

// A jump in a player's standings beyond what the league days between two
// standings can bring (fair play).
struct PlayerMark {
  std::string field;  // "cash", "members", "choir"
  double before = 0;
  double after = 0;
  uint32_t days = 0;
  double bound = 0;
  bool edited = false;  // its board reported a sysop's edit of the player meanwhile
};

struct LeaguePlayer {
  uint16_t node = 0;
  std::string bbs;  // code page 437
  StandingsPlayer player;
  uint32_t leagueDay = 0;  // of the standings it comes from
  std::vector<PlayerMark> marks;
};

struct NewsLine {
  uint16_t node = 0;
  uint32_t leagueDay = 0;
  std::string text;  // code page 437
};

// What ends this board's game in the league: the league's winner, once the
// hub has announced one, or the league's new game, until this board's files
// have started it.
struct LeagueEnd {
  bool hasWinner = false;
  uint16_t winnerNode = 0;
  std::string winnerHandle;  // code page 437
  std::string winnerBbs;
  bool resetDue = false;
};

struct LeagueTable {
  uint32_t league = 0;
  std::string name;  // code page 437
  uint32_t leagueDay = 0;
  uint16_t selfNode = 0;
  std::vector<LeaguePlayer> players;  // ranked
  std::vector<NewsLine> news;         // newest first
  LeagueEnd end;
};

// This board's standings from its game's images.
Standings StandingsOf(const GameState& state);
// A player's handle as the standings carry it: at most 30 bytes, control
// characters shown as '.', no trailing spaces.
std::string StandingsHandle(const PlayerRecord& record);

// Street, highest first; equal streets keep the order given.
void RankPlayers(std::vector<LeaguePlayer>& players);

enum class TableRead { kNoLeague, kRead, kFailed };

// Reads the league database in dir (read only; a symlink is refused). own,
// when given, replaces this board's stored standings. news_lines: how many
// of the newest news lines to read.
TableRead ReadLeagueTable(const std::filesystem::path& dir, const std::optional<Standings>& own,
                          LeagueTable& table, std::string& error, int news_lines = 10);

// Whether dir holds a league database (a plain file; a symlink does not count).
bool HasLeague(const std::filesystem::path& dir);

// Only what ends the game (read only). false when the league database
// cannot be read (error says why); a database of an earlier pewleague has
// neither.
bool ReadLeagueEnd(const std::filesystem::path& dir, LeagueEnd& end, std::string& error);

}  // namespace pewq::league
