/*
 * Makes games for tests, puts them on disk and reads them back for comparison. Random games start
 * as raw bytes or as edits to an existing game and pass through the codec, so they can hold odd
 * values a real file could hold. SaveGame writes one through an ordinary commit, and GameBytes and
 * FolderBytes give memory and disk in the same order, so that == compares them. LeavePendingSave
 * and HeldGameLock set up the two awkward starts: a save whose program died, and a lock that is
 * taken.
 */
#include "tests/support/game_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <span>

#include "state/codec.h"
#include "state/save_file.h"
#include "state/store.h"
#include "tests/support/files.h"

namespace pewq::testing {

std::vector<std::string> SaveFiles(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    for (const char* prefix : {kSavePrefix, kLostPrefix, kSetAsidePrefix}) {
      if (name.rfind(prefix, 0) == 0) names.push_back(name);
    }
  }
  // A directory is listed in no fixed order; sorting lets tests compare with a written-out list.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> LeftOvers(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("pewq-tmp.", 0) == 0 || name == "pewq.jnl") names.push_back(name);
  }
  return names;
}

// The parts add up to 155 bytes: 62 for the two names, 4, 14, 6 for the cash, 61 for the church
// name and 8. church_spaces must be from 0 to 60, or the padding count below wraps round to a huge
// size.
std::vector<uint8_t> FreshSlotBytes(int church_spaces) {
  std::vector<uint8_t> b;
  for (int name = 0; name < 2; ++name) {
    b.push_back(30);
    b.insert(b.end(), 30, ' ');
  }
  b.insert(b.end(), {0, 0, 1, 0});                          // reserved, street 1
  b.insert(b.end(), 14, 0);                                 // churchStreet .. choir
  // A six-byte Pascal real: exponent byte 0x8B is 139, less 129 gives 2^10, and the fraction
  // 0x3B80... is 59.5/128, so 1.46484375 * 1024 = 1500.
  b.insert(b.end(), {0x8B, 0x00, 0x00, 0x00, 0x80, 0x3B});  // 1500
  b.push_back(static_cast<uint8_t>(church_spaces));
  b.insert(b.end(), static_cast<std::size_t>(church_spaces), ' ');
  b.insert(b.end(), static_cast<std::size_t>(60 - church_spaces), 0);
  b.insert(b.end(), {0, 0, 0xE8, 0x03, 0, 0, 0, 0});  // righteousness, 1000, mood, drinks
  return b;
}

GameState RandomGame(std::mt19937& rng) {
  auto bytes = [&](std::size_t size) {
    std::vector<uint8_t> b(size);
    for (uint8_t& byte : b) byte = static_cast<uint8_t>(rng());
    return b;
  };
  std::vector<uint8_t> roster = bytes(kRosterSize), board = bytes(kBoardSize);
  for (std::size_t k = 0; k < kMaxPlayers; ++k) {
    uint8_t* p = roster.data() + k * kPlayerRecordSize;
    // Brings a random length byte within the string's 30 characters: 200 becomes 14. The church
    // name may have 60 and a message 75.
    p[player_offset::kRealName] %= 31;
    p[player_offset::kHandle] %= 31;
    p[player_offset::kChurchName] %= 61;
  }
  for (std::size_t i = 0; i < kMessageSlots; ++i) board[i * kMessageRecordSize + 2] %= 76;
  const std::vector<uint8_t> absence = bytes(kAbsenceSize), standing = bytes(kStandingSize);
  GameState game;
  game.roster = DecodeRoster(std::span<const uint8_t, kRosterSize>(roster.data(), kRosterSize));
  game.board = DecodeBoard(std::span<const uint8_t, kBoardSize>(board.data(), kBoardSize));
  game.absence =
      DecodeAbsence(std::span<const uint8_t, kAbsenceSize>(absence.data(), kAbsenceSize));
  game.standing =
      DecodeStanding(std::span<const uint8_t, kStandingSize>(standing.data(), kStandingSize));
  return game;
}

// Returns a copy of base as one player's visit might leave it. playerNo counts from 1, so k - 1 is
// the index into the arrays that start at 0.
GameState RandomVisit(const GameState& base, int playerNo, std::mt19937& rng) {
  GameState mine = base;
  auto draw = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  if (draw(2) == 0) {
    for (MessageRecord& slot : mine.board.slots) {
      if (slot.recipient == playerNo) slot.recipient = 0;
    }
  }
  int16_t PlayerRecord::*const kWords[] = {
      &PlayerRecord::reserved,  &PlayerRecord::street,        &PlayerRecord::churchStreet,
      &PlayerRecord::members,   &PlayerRecord::radioHours,    &PlayerRecord::tvHours,
      &PlayerRecord::bestItem,  &PlayerRecord::scandals,      &PlayerRecord::choir,
      &PlayerRecord::dailyTime, &PlayerRecord::righteousness, &PlayerRecord::serviceMood,
      &PlayerRecord::drinks};
  constexpr int kWordCount = sizeof kWords / sizeof kWords[0];
  for (int change = draw(16); change > 0; --change) {
    // One change in three goes to a player drawn from the whole roster, who may be playerNo as
    // well; the others go to playerNo.
    const int k = draw(3) == 0 ? 1 + draw(kMaxPlayers) : playerNo;
    const auto i = static_cast<std::size_t>(k - 1);
    PlayerRecord& p = mine.roster.At(k);
    // A third of the values are any 16 bits, the rest lie between -1000 and 999.
    const auto value = static_cast<int16_t>(draw(3) == 0 ? rng() : draw(2000) - 1000);
    // Thirteen word fields and eight other changes: 0 to 12 pick a word, 13 to 20 become cases 0
    // to 7 of the switch.
    const int what = draw(kWordCount + 8);
    if (what < kWordCount) {
      // The 7 is the place of scandals in kWords, kept to 0 to 29; reordering the table means
      // changing it here.
      p.*kWords[what] = what == 7 ? static_cast<int16_t>(draw(30)) : value;  // scandals
      continue;
    }
    switch (what - kWordCount) {
      case 0:
        // From -31250000 to about 35.9 million, in steps of 1/64.
        p.cash = Real48::FromDouble((static_cast<double>(rng()) - 2e9) / 64);
        break;
      case 1:
        p.churchName = std::string(static_cast<std::size_t>(draw(61)), 'c');
        break;
      case 2:
        // Names change for playerNo alone, even when k is someone else.
        mine.roster.At(playerNo).realName = std::string(static_cast<std::size_t>(draw(31)), 'n');
        break;
      case 3:
        mine.roster.At(playerNo).handle = std::string(static_cast<std::size_t>(draw(31)), 'h');
        break;
      case 4:
        mine.absence.daysAway[i] = value;
        break;
      case 5:
        mine.standing.entries[i].winMark = draw(2) == 0 ? kWinMark : value;
        break;
      case 6:
        mine.standing.entries[i].reserved = value;
        break;
      default:
        mine.absence.purgeAfterDays = value;
        break;
    }
  }
  // Up to seven posts of 0 to 79 characters, so some are longer than the 75 a message holds.
  for (int post = draw(8); post > 0; --post) {
    PostMessage(mine.board, 1 + draw(kMaxPlayers),
                std::string(static_cast<std::size_t>(draw(80)), 'm'));
  }
  return mine;
}

GameState RandomBase(std::mt19937& rng) {
  GameState base = testing::RandomGame(rng);
  // The share of slots in use, in percent, drawn once per game: 0 leaves the board empty, 100
  // fills it, and boards in between are covered too.
  const unsigned taken = rng() % 101;
  for (MessageRecord& slot : base.board.slots) {
    slot.recipient = rng() % 100 < taken ? static_cast<int16_t>(1 + rng() % kMaxPlayers) : 0;
  }
  return base;
}

std::vector<std::vector<uint8_t>> GameBytes(const GameState& game) {
  return {EncodeAbsence(game.absence), EncodeBoard(game.board), EncodeRoster(game.roster),
          EncodeStanding(game.standing)};
}

// A missing file gives an empty entry, which shows up as a difference from any encoded game.
std::vector<std::vector<uint8_t>> FolderBytes(const std::filesystem::path& dir) {
  return {ReadBytes(dir / kAbsenceFile), ReadBytes(dir / kBoardFile), ReadBytes(dir / kPlayerFile),
          ReadBytes(dir / kStandingFile)};
}

StateStatus SaveGame(const std::filesystem::path& dir, const GameState& game) {
  return GameStore(dir).Commit([&](Transaction& t) {
    t.state() = game;
    // Writes all four files even into an empty folder or over damaged ones, where changed files
    // alone would be refused.
    t.RewriteAll();
    return Decision::kWrite;
  });
}

bool LeavePendingSave(const std::filesystem::path& dir, const VisitSave& save) {
  struct KillWhenPublished : CommitObserver {
    void Step(std::string_view step) override {
      // SIGKILL at this step runs no cleanup, so the published save stays in the folder for the
      // next program to deal with.
      if (step == "save published") ::kill(::getpid(), SIGKILL);
    }
  };
  const pid_t child = ::fork();
  if (child == 0) {
    KillWhenPublished killer;
    SaveOutcome ignored;
    (void)GameStore(dir, {kCommitLockWait, &killer}).SaveVisit(save, ignored);
    ::_exit(0);
  }
  // True only if the child died by SIGKILL. If the step was not reached the child exits normally,
  // and the caller learns that no save is pending.
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFSIGNALED(status) &&
         WTERMSIG(status) == SIGKILL;
}

HeldGameLock::HeldGameLock(const std::filesystem::path& dir)
    : fd_(::open((dir / kLockFile).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644)) {
  // LOCK_NB fails at once instead of waiting, so a test has to check held() before it relies on
  // the lock.
  held_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
}

HeldGameLock::~HeldGameLock() {
  // Closing the descriptor also lets go of the flock, so no separate unlock is needed.
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace pewq::testing
