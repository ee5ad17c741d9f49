// pewleague's commands on one game folder: each opens the league database,
// does its work, reports to out and err, and returns the exit code. The
// game's files are only read, through the game store.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

#include "league/board.h"
#include "league/game_link.h"
#include "state/store.h"

namespace pewq::league {

inline constexpr int kExitOk = 0;
inline constexpr int kExitRefused = 1;     // a value or a step refused; nothing changed
inline constexpr int kExitUsage = 2;       // the command line was not understood
inline constexpr int kExitBadPacket = 65;  // show: damaged, or the signature does not hold
inline constexpr int kExitNoLeague = 66;   // no game or no league here, or a damaged file of ours
inline constexpr int kExitIo = 74;         // a file or folder could not be read or written
inline constexpr int kExitBusy = 75;       // the league, the game or the mailer stayed busy

struct LeagueOptions {
  StoreOptions store;
  // The clock; tests set it.
  std::function<Moment()> clock;
  std::chrono::milliseconds runLockWait{60000};
  std::chrono::milliseconds busyWait{10000};  // the mailer's .bsy
  bool verbose = false;                       // scan and toss say what they did
  // The board's draws for the orders it resolves (PEWQ_RANDOM_SEED);
  // empty: from the system.
  std::optional<uint64_t> seed;
  // Told of each step of applying the league to the game (tests).
  StepHook step;
};

struct CreateArgs {
  uint32_t league = 0;
  std::string name;  // UTF-8
  std::string address;
  std::string outbound;
  std::string inbound;
  std::string bbs;  // UTF-8; empty: pewq.cfg's BBSNAME
  std::string edition = "general";
  int resendAfter = kDefaultResendAfter;
  bool replaceKey = false;
};

struct JoinArgs {
  uint32_t league = 0;
  uint16_t node = 0;
  std::string address;
  std::string hub;
  std::string hubKey;
  std::string outbound;
  std::string inbound;
  std::string edition = "general";
  int resendAfter = kDefaultResendAfter;
};

enum class StandingsFormat { kText, kJson, kHtml };

class League {
 public:
  League(std::filesystem::path dir, std::ostream& out, std::ostream& err,
         LeagueOptions options = {});

  int Create(const CreateArgs& args);
  int Keygen(bool replace);
  int Join(const JoinArgs& args);
  int NodeAdd(uint16_t node, const std::string& address, const std::string& bbs,
              const std::string& key);
  int NodeRemove(uint16_t node);
  int Scan();
  int Toss();
  // On the hub: a new league game for every board.
  int Reset();
  int Status(bool json);
  int ShowStandings(StandingsFormat format);
  int Show(const std::filesystem::path& file, bool json);

 private:
  class RunLock;
  int Fail(int code, const std::string& message);
  int CheckGame(std::optional<GameState>* state = nullptr);
  int OpenBoard(std::unique_ptr<Board>& board);
  int TakeRunLock(std::unique_ptr<RunLock>& lock);
  int ReadKey(SecretKey& key);
  int MakeFolders();
  Moment Now() const;
  void Log(const std::string& line);
  std::optional<Standings> OwnStandings(std::string* error = nullptr);
  void WriteBulletin();
  // Applies what waits for the game's files and takes in the league box;
  // returns an exit code for what went wrong (kExitOk when nothing did).
  int SettleGame(Board& board, const Moment& moment);

  std::filesystem::path dir_;
  std::ostream& out_;
  std::ostream& err_;
  LeagueOptions options_;
};

}  // namespace pewq::league
