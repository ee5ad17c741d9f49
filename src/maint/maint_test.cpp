#include "maint/maint.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "state/codec.h"
#include "state/merge.h"
#include "state/state_files.h"
#include "state/store.h"
#include "tests/support/files.h"
#include "tests/support/game_files.h"

namespace pewq {
namespace {

namespace fs = std::filesystem;
namespace po = player_offset;
using Bytes = std::vector<uint8_t>;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

GameState FreshGame(int16_t limit) {
  GameState game;
  game.roster.players.fill(FreshPlayerRecord(FreshSource::kSetup));
  game.absence.purgeAfterDays = limit;
  return game;
}

PlayerRecord& Join(GameState& game, int k, const std::string& handle, int16_t street = 1) {
  PlayerRecord& p = game.roster.At(k);
  p.realName = "Caller " + handle;
  p.handle = handle;
  p.street = street;
  return p;
}

void WriteGame(const fs::path& dir, const GameState& game) {
  ASSERT_TRUE(testing::SaveGame(dir, game).ok);
}

struct MaintRun {
  int exitCode;
  std::string err;
};

MaintRun RunIn(const fs::path& dir) {
  std::ostringstream err;
  const int code = RunMaintenance(dir, err);
  return {code, err.str()};
}

int16_t DaysAway(const fs::path& dir, int k) {
  const Bytes daz = ReadBytes(dir / kAbsenceFile);
  return GetInt16(daz.data() + 2 * k);
}

Bytes SlotBytes(const fs::path& dir, int k) {
  const Bytes roster = ReadBytes(dir / kPlayerFile);
  const auto start = roster.begin() + static_cast<long>((k - 1) * kPlayerRecordSize);
  return Bytes(start, start + static_cast<long>(kPlayerRecordSize));
}

int16_t Field(const fs::path& dir, int k, std::size_t offset) {
  return GetInt16(SlotBytes(dir, k).data() + offset);
}

// A slot the setup program wrote and the purge emptied: the purge writes a
// 30-space church name over the setup's 49 spaces.
Bytes PurgedSetupSlot() {
  Bytes slot = testing::FreshSlotBytes(49);
  slot[po::kChurchName] = 30;
  return slot;
}

const std::string kHeader =
    "---------------------------------------------------------------------------\r\n"
    "                      PEWQUEST PLAYER BULLETIN                             \r\n"
    "---------------------------------------------------------------------------\r\n"
    "\r\n";

TEST(MaintTest, DeletesAtTheLimitAndFreesOnlyTheirMessages) {
  TempDir dir;
  GameState game = FreshGame(10);
  Join(game, 1, "Stays").churchStreet = 3;
  PlayerRecord& gone = Join(game, 2, "Goes", 40);
  gone.churchName = "First Church of the Everlasting Offering";  // 40 characters
  gone.members = 300;
  gone.cash = Real48::FromDouble(98765);
  // Every other field away from its empty value, so a field the purge
  // forgets shows in the bytes.
  gone.reserved = 7;
  gone.churchStreet = 40;
  gone.radioHours = 3;
  gone.tvHours = 4;
  gone.bestItem = 10;
  gone.scandals = 25;
  gone.choir = 60;
  gone.righteousness = -999;
  gone.dailyTime = 12;
  gone.serviceMood = 15;
  gone.drinks = 9;
  game.absence.daysAway[0] = 9;
  game.absence.daysAway[1] = 10;
  PostMessage(game.board, 1, "Goes spied on you.");
  PostMessage(game.board, 2, "You woke up with a hangover");
  WriteGame(dir.path(), game);
  const Bytes old_board = ReadBytes(dir.path() / kBoardFile);

  const MaintRun run = RunIn(dir.path());
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(DaysAway(dir.path(), 1), 10);
  EXPECT_EQ(DaysAway(dir.path(), 2), 0);
  EXPECT_EQ(GetInt16(ReadBytes(dir.path() / kAbsenceFile).data()), 10);

  // The deleted slot is an empty one whose church name has 30 spaces; the
  // old name's last 10 characters, and the setup's spaces after them, stay
  // behind the new length.
  Bytes expected = PurgedSetupSlot();
  for (std::size_t i = 31; i <= 40; ++i)
    expected[po::kChurchName + i] = gone.churchName.str()[i - 1];
  EXPECT_EQ(SlotBytes(dir.path(), 2), expected);
  EXPECT_EQ(Field(dir.path(), 1, po::kChurchStreet), 3);

  // Only the deleted player's line goes (recipient 0 and the one-space
  // text); the line for the player who stays waits for them.
  Bytes board = old_board;
  const std::size_t at = kMessageRecordSize;  // slot 2
  board[at] = 0;
  board[at + 1] = 0;
  board[at + 2] = 1;
  board[at + 3] = ' ';
  EXPECT_EQ(ReadBytes(dir.path() / kBoardFile), board);
  EXPECT_EQ(old_board[0], 1);
}

TEST(MaintTest, BoardUntouchedWhenNobodyIsDeleted) {
  TempDir dir;
  GameState game = FreshGame(10);
  Join(game, 1, "Stays");
  game.absence.daysAway[0] = 8;
  PostMessage(game.board, 1, "Goes spied on you.");
  WriteGame(dir.path(), game);
  const Bytes board = ReadBytes(dir.path() / kBoardFile);
  const auto stamp = fs::last_write_time(dir.path() / kBoardFile);
  ASSERT_EQ(RunIn(dir.path()).exitCode, 0);
  EXPECT_EQ(ReadBytes(dir.path() / kBoardFile), board);
  EXPECT_EQ(fs::last_write_time(dir.path() / kBoardFile), stamp);

  // Nor is it needed then: a game without msg.dat runs too.
  fs::remove(dir.path() / kBoardFile);
  EXPECT_EQ(RunIn(dir.path()).exitCode, 0);
  EXPECT_FALSE(fs::exists(dir.path() / kBoardFile));
}

TEST(MaintTest, SeveralDeletionsFreeTheirMessagesOnly) {
  TempDir dir;
  GameState game = FreshGame(10);
  Join(game, 5, "Stays");
  for (int k : {3, 17, 50}) {
    Join(game, k, "Old " + std::to_string(k));
    game.absence.daysAway[static_cast<std::size_t>(k - 1)] = 200;
  }
  for (int k : {3, 5, 17, 5, 50}) PostMessage(game.board, k, "for " + std::to_string(k));
  WriteGame(dir.path(), game);
  ASSERT_EQ(RunIn(dir.path()).exitCode, 0);
  for (int k : {3, 17, 50}) {
    EXPECT_EQ(SlotBytes(dir.path(), k), PurgedSetupSlot());
    EXPECT_EQ(DaysAway(dir.path(), k), 0);
  }
  GameState after;
  ASSERT_TRUE(GameStore(dir.path()).Read(after).ok);
  const int16_t kRecipients[] = {0, 5, 0, 5, 0, 0};
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(after.board.slots[i].recipient, kRecipients[i]) << i;
    EXPECT_EQ(after.board.slots[i].text.str(), kRecipients[i] == 5 ? "for 5" : (i < 5 ? " " : ""));
  }
}

TEST(MaintTest, CountsDaysAwayOnlyForOccupiedSlots) {
  TempDir dir;
  GameState game = FreshGame(30);
  Join(game, 1, "Played today");
  game.absence.daysAway[1] = 5;                                // an empty slot with a stale count
  Join(game, 3, "Long gone").realName = std::string(29, ' ');  // 29 spaces is a name
  game.absence.daysAway[2] = 4;
  WriteGame(dir.path(), game);
  ASSERT_EQ(RunIn(dir.path()).exitCode, 0);
  EXPECT_EQ(DaysAway(dir.path(), 1), 1);
  EXPECT_EQ(DaysAway(dir.path(), 2), 0);
  EXPECT_EQ(DaysAway(dir.path(), 3), 5);
  EXPECT_EQ(DaysAway(dir.path(), 4), 0);
}

TEST(MaintTest, RestoresTheDay) {
  const struct {
    const char* what;
    int16_t drinks, time, righteousness, church, members, choir;
    int16_t want_righteousness, want_members;
  } kCases[] = {
      {"drunk saint", 20, 150, 1200, 0, 0, 0, 1000, 0},
      {"deep sinner", 3, -40, -1500, 0, 0, 0, -1000, 0},
      {"at the bounds", 0, 0, -1000, 0, 0, 0, -1000, 0},
      {"overfull church", 0, 1000, 1000, 10, 95, 20, 1000, 80},
      {"exactly full", 0, 1000, 0, 10, 80, 20, 0, 80},
      {"choir beyond the room", 0, 1000, 0, 1, 5, 15, 0, 0},
      {"no church, a choir", 0, 1000, 0, 0, 0, 5, 0, 0},
      {"no church, members and choir", 0, 1000, 0, 0, 7, 5, 0, 0},
      {"no church, nobody", 0, 1000, 0, 0, 0, 0, 0, 0},
  };
  TempDir dir;
  GameState game = FreshGame(30);
  int k = 1;
  for (const auto& c : kCases) {
    PlayerRecord& p = Join(game, k++, c.what);
    p.drinks = c.drinks;
    p.dailyTime = c.time;
    p.righteousness = c.righteousness;
    p.churchStreet = c.church;
    p.members = c.members;
    p.choir = c.choir;
  }
  game.roster.At(50).dailyTime = 3;  // empty slots get their day back too
  WriteGame(dir.path(), game);
  ASSERT_EQ(RunIn(dir.path()).exitCode, 0);
  k = 1;
  for (const auto& c : kCases) {
    EXPECT_EQ(Field(dir.path(), k, po::kDrinks), 0) << c.what;
    EXPECT_EQ(Field(dir.path(), k, po::kDailyTime), 1000) << c.what;
    EXPECT_EQ(Field(dir.path(), k, po::kRighteousness), c.want_righteousness) << c.what;
    EXPECT_EQ(Field(dir.path(), k, po::kMembers), c.want_members) << c.what;
    EXPECT_EQ(Field(dir.path(), k, po::kChoir), c.choir) << c.what;
    ++k;
  }
  EXPECT_EQ(Field(dir.path(), 50, po::kDailyTime), 1000);
  // The roster keeps its slot order; only the bulletin is sorted.
  EXPECT_EQ(SlotBytes(dir.path(), 1)[po::kHandle + 1], 'd');
}

TEST(MaintTest, UnchangedPlayerKeepsEveryByte) {
  TempDir dir;
  GameState game = FreshGame(30);
  Join(game, 1, "Quiet", 7).cash = Real48::FromDouble(12.5);
  game.standing.entries[0].winMark = kWinMark;  // a won game stays won
  game.standing.entries[1].reserved = 5;
  WriteGame(dir.path(), game);
  const Bytes before = SlotBytes(dir.path(), 1);
  const Bytes standing = ReadBytes(dir.path() / kStandingFile);
  ASSERT_EQ(RunIn(dir.path()).exitCode, 0);
  EXPECT_EQ(SlotBytes(dir.path(), 1), before);
  EXPECT_EQ(ReadBytes(dir.path() / kStandingFile), standing);
}

TEST(MaintTest, BulletinOrderPositionsAndColumns) {
  TempDir dir;
  GameState game = FreshGame(30);
  // Slot 1 stays empty; streets 5, 99, 5, 1, 7 in slots 2..6.
  Join(game, 2, "Brother Love", 5).churchStreet = 12;
  PlayerRecord& top = Join(game, 3, "Jimmy", 99);
  top.churchStreet = 99;
  top.cash = Real48::FromDouble(12345678);
  top.righteousness = -1000;
  Join(game, 4, "Tammy Faye", 5).churchStreet = 3;
  PlayerRecord& poor = Join(game, 5, "Slowpoke", 1);
  poor.cash = Real48::FromDouble(-2.5);
  PlayerRecord& longname = Join(game, 6, "Reverend Ike Vandermeer Jr", 7);  // 26 characters
  longname.churchStreet = 11;
  longname.cash = Real48::FromDouble(0.5);
  longname.righteousness = 42;
  WriteGame(dir.path(), game);
  ASSERT_EQ(RunIn(dir.path()).exitCode, 0);

  const Bytes blt = ReadBytes(dir.path() / kBulletinFile);
  EXPECT_EQ(std::string(blt.begin(), blt.end()),
            kHeader +
                " 1                   Jimmy    -1000 RL     $12345678    Church at  99th\r\n"
                " 2    Reverend Ike Vandermeer Jr      42 RL     $      1    Church at  11st\r\n"
                " 3            Brother Love       0 RL     $   1500    Church at  12nd\r\n"
                " 4              Tammy Faye       0 RL     $   1500    Church at  3rd\r\n"
                " 6                Slowpoke       0 RL     $     -3    Church at  0th\r\n");
}

TEST(MaintTest, EmptySlotsCountAsPositions) {
  TempDir dir;
  GameState game = FreshGame(30);
  Join(game, 2, "Low", 1);
  Join(game, 3, "High", 7);
  WriteGame(dir.path(), game);
  ASSERT_EQ(RunIn(dir.path()).exitCode, 0);
  const Bytes blt = ReadBytes(dir.path() / kBulletinFile);
  EXPECT_EQ(std::string(blt.begin(), blt.end()),
            kHeader +
                " 1                    High       0 RL     $   1500    Church at  0th\r\n"
                " 3                     Low       0 RL     $   1500    Church at  0th\r\n");
}

TEST(MaintTest, RefusesMissingOrShortFilesAndWritesNothing) {
  const struct {
    const char* file;
    long size;  // -1: missing
    const char* message;
    int code;
  } kCases[] = {
      {kPlayerFile, -1, "pewmaint: player.dat is missing; nothing was changed\n", ENOENT},
      {kAbsenceFile, -1, "pewmaint: pewq.daz is missing; nothing was changed\n", ENOENT},
      {kPlayerFile, 7749,
       "pewmaint: player.dat is too short: 7749 bytes, needs 7750; nothing was changed\n",
       kMaintExitDamagedFile},
      {kAbsenceFile, 0,
       "pewmaint: pewq.daz is too short: 0 bytes, needs 102; nothing was changed\n",
       kMaintExitDamagedFile},
      // Only read when someone is deleted, then needed whole.
      {kBoardFile, 31199,
       "pewmaint: msg.dat is too short: 31199 bytes, needs 31200; nothing was changed\n",
       kMaintExitDamagedFile},
  };
  for (const auto& c : kCases) {
    TempDir dir;
    GameState game = FreshGame(10);
    Join(game, 1, "Goes");
    game.absence.daysAway[0] = 10;
    WriteGame(dir.path(), game);
    if (c.size < 0) {
      fs::remove(dir.path() / c.file);
    } else {
      fs::resize_file(dir.path() / c.file, static_cast<uintmax_t>(c.size));
    }
    std::vector<Bytes> before;
    for (const char* name : {kPlayerFile, kAbsenceFile, kBoardFile}) {
      before.push_back(ReadBytes(dir.path() / name));
    }
    const MaintRun run = RunIn(dir.path());
    EXPECT_EQ(run.exitCode, c.code) << c.message;
    EXPECT_EQ(run.err, c.message);
    int i = 0;
    for (const char* name : {kPlayerFile, kAbsenceFile, kBoardFile}) {
      EXPECT_EQ(ReadBytes(dir.path() / name), before[static_cast<std::size_t>(i++)]) << name;
    }
    EXPECT_FALSE(fs::exists(dir.path() / kBulletinFile));
  }
}

TEST(MaintTest, GivesUpWhenTheLockStaysHeld) {
  // Only a hung program holds the commit lock for long; the night does not
  // wait for it all night.
  TempDir dir;
  GameState game = FreshGame(10);
  Join(game, 1, "Goes");
  game.absence.daysAway[0] = 10;
  WriteGame(dir.path(), game);
  const Bytes roster = ReadBytes(dir.path() / kPlayerFile);
  const testing::HeldGameLock hung(dir.path());
  ASSERT_TRUE(hung.held());

  std::ostringstream err;
  EXPECT_EQ(RunMaintenance(dir.path(), err, {std::chrono::milliseconds(20), nullptr}),
            kMaintExitGameBusy);
  EXPECT_EQ(err.str(), "pewmaint: " + (dir.path() / kLockFile).string() +
                           " is held by another program; gave up after 20 ms (a program working"
                           " on the game may have hung); nothing was changed\n");
  EXPECT_EQ(ReadBytes(dir.path() / kPlayerFile), roster);
  EXPECT_FALSE(fs::exists(dir.path() / kBulletinFile));
}

TEST(MaintTest, RunsWhileVisitsGoOnAndPurgesNobodyPlaying) {
  TempDir dir;
  GameState game = FreshGame(10);
  for (int k = 1; k <= 4; ++k) {
    Join(game, k, "Away " + std::to_string(k)).drinks = 5;
    game.absence.daysAway[static_cast<std::size_t>(k - 1)] = 10;
  }
  PostMessage(game.board, 2, "for 2");
  WriteGame(dir.path(), game);

  GameStore store(dir.path());
  // Slot 2's visit has read the roster; slot 3's caller has not yet.
  VisitInfo known;
  known.node = 1;
  known.slot = 2;
  VisitInfo arriving;
  arriving.node = 2;
  arriving.realName = game.roster.At(3).realName;
  std::unique_ptr<Presence> first, second;
  ASSERT_TRUE(store.EnterVisit(known, first).ok);
  ASSERT_TRUE(store.EnterVisit(arriving, second).ok);

  ASSERT_EQ(RunIn(dir.path()).exitCode, 0);
  GameState night;
  ASSERT_TRUE(store.Read(night).ok);
  const bool kPurged[] = {true, false, false, true};
  for (int k = 1; k <= 4; ++k) {
    EXPECT_EQ(IsEmptySlot(night.roster.At(k)), kPurged[k - 1]) << k;
    // Every player still gets the new day.
    EXPECT_EQ(night.roster.At(k).drinks, 0) << k;
  }
  EXPECT_EQ(night.absence.daysAway[1], 11);
  EXPECT_EQ(night.board.slots[0].recipient, 2);
}

TEST(MaintTest, AVisitEndingAfterTheNightMergesOntoTheNewDay) {
  // 300 minutes at the start, 20 spent, the night in between: 980.
  TempDir dir;
  GameState game = FreshGame(30);
  PlayerRecord& p = Join(game, 1, "Night owl");
  p.dailyTime = 300;
  p.drinks = 4;
  game.absence.daysAway[0] = 3;
  WriteGame(dir.path(), game);

  GameStore store(dir.path());
  GameState base;
  ASSERT_TRUE(store.Read(base).ok);
  GameState mine = base;
  mine.roster.At(1).dailyTime = 280;
  mine.roster.At(1).drinks = 0;  // left the street menu: 4 - 10, not below 0
  mine.absence.daysAway[0] = 0;

  ASSERT_EQ(RunIn(dir.path()).exitCode, 0);
  ASSERT_TRUE(store
                  .Commit([&](Transaction& t) {
                    EXPECT_FALSE(MergeVisit(t.state(), base, mine, 1).ownSlotDropped);
                    return Decision::kWrite;
                  })
                  .ok);
  EXPECT_EQ(Field(dir.path(), 1, po::kDailyTime), 980);
  EXPECT_EQ(Field(dir.path(), 1, po::kDrinks), 0);
  EXPECT_EQ(DaysAway(dir.path(), 1), 0);
}

TEST(MaintTest, AFinishedVisitStillWaitingInTheFolderEndedBeforeTheNight) {
  // Its door was killed after writing the save: the night applies it
  // first. Away for the purge limit, the player would have gone; back, he
  // is one night away, and his day is restored after the 20 minutes spent.
  // A save file planted beside it is named and set aside.
  TempDir dir;
  GameState game = FreshGame(30);
  PlayerRecord& p = Join(game, 1, "Back in time");
  p.dailyTime = 300;
  game.absence.daysAway[0] = 30;
  WriteGame(dir.path(), game);
  VisitSave save;
  save.playerNo = 1;
  save.base = game;
  save.mine = game;
  save.mine.roster.At(1).dailyTime = 280;
  save.mine.roster.At(1).street = 40;
  ASSERT_TRUE(testing::LeavePendingSave(dir.path(), save));
  WriteBytes(dir.path() / "pewq-save.1.x", Bytes{'x'});

  const MaintRun run = RunIn(dir.path());
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err,
            "pewmaint: pewq-save.1.x is too short: 1 bytes, needs 78536; refused and set aside as"
            " pewq-bad.1.x\n");
  EXPECT_EQ(Field(dir.path(), 1, po::kStreet), 40);
  EXPECT_EQ(Field(dir.path(), 1, po::kDailyTime), 1000);
  EXPECT_EQ(DaysAway(dir.path(), 1), 1);
  EXPECT_EQ(testing::SaveFiles(dir.path()), std::vector<std::string>{"pewq-bad.1.x"});
}

TEST(MaintTest, FolderThatCannotHoldTheLockIsNamed) {
  const MaintRun run = RunIn("/nonexistent/pewq");
  EXPECT_EQ(run.exitCode, ENOENT);
  EXPECT_EQ(run.err,
            "pewmaint: /nonexistent/pewq cannot be opened: No such file or directory; nothing was"
            " changed\n");
}

TEST(MaintTest, UnwritableBulletinChangesNoStateFile) {
  TempDir dir;
  GameState game = FreshGame(10);
  Join(game, 1, "Stays").drinks = 4;
  WriteGame(dir.path(), game);
  const Bytes roster = ReadBytes(dir.path() / kPlayerFile);
  fs::create_directory(dir.path() / kBulletinFile);
  const MaintRun run = RunIn(dir.path());
  EXPECT_EQ(run.exitCode, EISDIR);
  EXPECT_EQ(run.err, "pewmaint: Pewn.blt cannot be replaced: Is a directory\n");
  EXPECT_EQ(ReadBytes(dir.path() / kPlayerFile), roster);
}

}  // namespace
}  // namespace pewq
