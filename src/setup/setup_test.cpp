#include "setup/setup.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "state/merge.h"
#include "state/state_files.h"
#include "state/store.h"
#include "tests/support/files.h"
#include "tests/support/game_files.h"

namespace pewq {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

const std::string kTitle =
    "                  PEWQUEST SETUP PROGRAM\n\n\n"
    "\nHow many days inactive before a player gets deleted (10-100)?: ";
const std::string kRetry = "\ninvalid number. (10-100)? >";
const std::string kCreating =
    "\nCreating file \"pewq.daz\"..."
    "\n\nCreating file \"msg.dat\"...\n"
    "\nCreating file \"player.dat\"...\n"
    "\nCreating file \"pewq.dpi\"...\n"
    "\n DONE!\n";

struct SetupRun {
  int exitCode;
  std::string out;
  std::string err;
  std::vector<int> pauses;
};

SetupRun RunWith(const fs::path& dir, const std::string& input, bool clear = false,
                 StoreOptions options = {}) {
  std::istringstream in(input);
  std::ostringstream out, err;
  SetupRun run{};
  run.exitCode =
      RunSetup({in, out, err, clear, [&](int ms) { run.pauses.push_back(ms); }}, dir, options);
  run.out = out.str();
  run.err = err.str();
  return run;
}

int16_t StoredLimit(const fs::path& dir) {
  const Bytes daz = ReadBytes(dir / kAbsenceFile);
  return static_cast<int16_t>(daz.at(0) | (daz.at(1) << 8));
}

// An old game whose files must survive a refused run.
void WriteOldGame(const fs::path& dir) {
  for (const char* name : {kAbsenceFile, kPlayerFile, kStandingFile, kBoardFile}) {
    WriteBytes(dir / name, Bytes{'o', 'l', 'd'});
  }
}

void ExpectOldGame(const fs::path& dir) {
  for (const char* name : {kAbsenceFile, kPlayerFile, kStandingFile, kBoardFile}) {
    EXPECT_EQ(ReadBytes(dir / name), (Bytes{'o', 'l', 'd'})) << name;
  }
}

TEST(SetupTest, FreshGameFilesAndScreen) {
  TempDir dir;
  WriteOldGame(dir.path());
  const SetupRun run = RunWith(dir.path(), "30\n");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, kTitle + kCreating);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.pauses, std::vector<int>{4000});

  Bytes daz(102, 0);
  daz[0] = 0x1E;
  EXPECT_EQ(ReadBytes(dir.path() / kAbsenceFile), daz);
  Bytes roster;
  for (int k = 0; k < 50; ++k) {
    const Bytes slot = testing::FreshSlotBytes(49);
    roster.insert(roster.end(), slot.begin(), slot.end());
  }
  EXPECT_EQ(ReadBytes(dir.path() / kPlayerFile), roster);
  EXPECT_EQ(ReadBytes(dir.path() / kStandingFile), Bytes(200, 0));
  EXPECT_EQ(ReadBytes(dir.path() / kBoardFile), Bytes(31200, 0));
  EXPECT_EQ(testing::LeftOvers(dir.path()), std::vector<std::string>{});
}

TEST(SetupTest, ANewGameDiscardsTheOldGamesWaitingSaves) {
  // Finished visits of the old game whose doors died before their commit:
  // whether the old files still read or not, none reaches the new game.
  std::mt19937 rng(5);
  const GameState old_game = testing::RandomGame(rng);
  VisitSave save;
  save.playerNo = 2;
  save.base = old_game;
  save.mine = old_game;
  save.mine.roster.At(2).street = 60;
  GameState fresh;
  fresh.roster.players.fill(FreshPlayerRecord(FreshSource::kSetup));
  fresh.absence.purgeAfterDays = 30;
  for (const bool damaged : {false, true}) {
    TempDir dir;
    ASSERT_TRUE(testing::SaveGame(dir.path(), old_game).ok);
    ASSERT_TRUE(testing::LeavePendingSave(dir.path(), save));
    if (damaged) WriteOldGame(dir.path());
    const SetupRun run = RunWith(dir.path(), "30\n");
    EXPECT_EQ(run.exitCode, 0) << damaged;
    EXPECT_EQ(run.err, "") << damaged;
    EXPECT_EQ(testing::FolderBytes(dir.path()), testing::GameBytes(fresh)) << damaged;
    EXPECT_EQ(testing::SaveFiles(dir.path()), std::vector<std::string>{}) << damaged;
  }
}

TEST(SetupTest, ClearsTheScreenOnATerminal) {
  TempDir dir;
  EXPECT_EQ(RunWith(dir.path(), "30\n", true).out, "\x1b[2J\x1b[H" + kTitle + kCreating);
}

TEST(SetupTest, ReadsTheAnswerLikeTheConsole) {
  const struct {
    const char* input;
    int retries;
    int16_t limit;
  } kCases[] = {
      {"10\n", 0, 10},         {"100\n", 0, 100},
      {"9\n101\n50\n", 2, 50}, {"   \n\n  \t 50 and more words\n", 0, 50},
      {"50", 0, 50},  // no line end before the input ends
      {"50\r\n", 0, 50},       {"+40\n", 0, 40},
      {"-30\n0\n30\n", 2, 30}, {"$1E\n", 0, 30},
      {"$1e\n", 0, 30},        {"65566\n", 0, 30},  // keeps the low 16 bits
      {"65535\n10\n", 1, 10},                       // -1
      {"5 7\n60\n", 1, 60},                         // the rest of a retried line is dropped too
  };
  for (const auto& c : kCases) {
    TempDir dir;
    const SetupRun run = RunWith(dir.path(), c.input);
    std::string expected = kTitle;
    for (int i = 0; i < c.retries; ++i) expected += kRetry;
    EXPECT_EQ(run.exitCode, 0) << c.input;
    EXPECT_EQ(run.out, expected + kCreating) << c.input;
    EXPECT_EQ(StoredLimit(dir.path()), c.limit) << c.input;
  }
}

TEST(SetupTest, NonNumberEndsWith106AndTouchesNothing) {
  const struct {
    const char* input;
    int retries;
  } kCases[] = {{"abc\n", 0}, {"50abc\n", 0}, {"12.5\n", 0}, {"$\n", 0},   {"$G1\n", 0},
                {"-\n", 0},   {"1e2\n", 0},   {"20-\n", 0},  {"9\nx\n", 1}};
  for (const auto& c : kCases) {
    TempDir dir;
    WriteOldGame(dir.path());
    const SetupRun run = RunWith(dir.path(), c.input);
    std::string expected = kTitle;
    for (int i = 0; i < c.retries; ++i) expected += kRetry;
    EXPECT_EQ(run.exitCode, 106) << c.input;
    EXPECT_EQ(run.out, expected) << c.input;
    EXPECT_TRUE(run.pauses.empty());
    ExpectOldGame(dir.path());
  }
}

TEST(SetupTest, EndOfInputStopsInsteadOfAskingForEver) {
  for (const char* input : {"", "  \n\n", "9\n"}) {
    TempDir dir;
    WriteOldGame(dir.path());
    const SetupRun run = RunWith(dir.path(), input);
    EXPECT_EQ(run.exitCode, kSetupExitNoAnswer) << input;
    EXPECT_NE(run.err.find("end of input"), std::string::npos);
    ExpectOldGame(dir.path());
  }
}

TEST(SetupTest, RefusesWhileAVisitIsUnderWay) {
  TempDir dir;
  WriteOldGame(dir.path());
  VisitInfo info;
  info.node = 4;
  info.handle = "Tester";
  std::unique_ptr<Presence> visit;
  ASSERT_TRUE(GameStore(dir.path()).EnterVisit(info, visit).ok);
  const SetupRun run = RunWith(dir.path(), "30\n");
  EXPECT_EQ(run.exitCode, kSetupExitGameBusy);
  EXPECT_EQ(run.out, kTitle);
  EXPECT_EQ(run.err,
            "pewsetup: the game is in use (visits under way: node 4 (Tester)); no file was"
            " changed. Try again later.\n");
  ExpectOldGame(dir.path());

  // Once the visit is over the sysop may start again.
  visit.reset();
  EXPECT_EQ(RunWith(dir.path(), "30\n").exitCode, 0);
  EXPECT_EQ(StoredLimit(dir.path()), 30);
}

TEST(SetupTest, GivesUpWhenTheLockStaysHeld) {
  TempDir dir;
  WriteOldGame(dir.path());
  const testing::HeldGameLock hung(dir.path());
  ASSERT_TRUE(hung.held());
  const SetupRun run = RunWith(dir.path(), "30\n", false, {std::chrono::milliseconds(20), nullptr});
  EXPECT_EQ(run.exitCode, kSetupExitGameBusy);
  EXPECT_EQ(run.out, kTitle);
  EXPECT_NE(run.err.find("pewsetup: the game is in use ("), std::string::npos);
  EXPECT_NE(run.err.find("is held by another program"), std::string::npos);
  ExpectOldGame(dir.path());
}

TEST(SetupTest, AFolderAtAStateFilesNameChangesNoFile) {
  // Not a file the game wrote: refused before anything is written, also
  // by a new game, which otherwise writes over damaged files.
  TempDir dir;
  WriteOldGame(dir.path());
  fs::remove(dir.path() / kPlayerFile);
  fs::create_directory(dir.path() / kPlayerFile);
  const SetupRun run = RunWith(dir.path(), "30\n");
  EXPECT_EQ(run.exitCode, EISDIR);
  EXPECT_EQ(run.out, kTitle);
  EXPECT_EQ(run.err, "pewsetup: player.dat is a folder, not a regular file; refused\n");
  for (const char* name : {kAbsenceFile, kStandingFile, kBoardFile}) {
    EXPECT_EQ(ReadBytes(dir.path() / name), (Bytes{'o', 'l', 'd'})) << name;
  }
  EXPECT_EQ(testing::LeftOvers(dir.path()), std::vector<std::string>{});
}

TEST(SetupTest, FolderThatCannotHoldTheLockEndsWithTheErrorNumber) {
  const SetupRun run = RunWith("/nonexistent/pewq", "30\n");
  EXPECT_EQ(run.exitCode, ENOENT);
  EXPECT_EQ(run.out, kTitle);
  EXPECT_EQ(run.err, "pewsetup: /nonexistent/pewq cannot be opened: No such file or directory\n");
}

}  // namespace
}  // namespace pewq
