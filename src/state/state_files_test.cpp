/*
 * Checks reading and saving a game folder through real files in a temporary directory, and
 * separately the parsing of the pause scale. The folder tests build four byte images, write them
 * out, read them through GameStore and compare decoded fields, error texts or the bytes left on
 * disk. Damage is made on purpose, by cutting, lengthening, removing or replacing one file, to
 * show which failure is reported and that the old game and the caller's state survive it.
 */
#include "state/state_files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/pause.h"
#include "state/codec.h"
#include "state/file_set.h"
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

// Bytes of every size with a pattern, so a misplaced field shows.
Bytes Pattern(std::size_t size, uint8_t seed) {
  Bytes b(size);
  // The step of 7 is odd, so the values run through all 256 before repeating: seed 11 gives 11,
  // 18, 25 and so on, wrapping to 0 at index 35.
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
  return b;
}

// PatternFiles fills these by position and all four have the same type, so a changed member order
// would still compile and put the images under the wrong names.
struct GameFiles {
  Bytes daz, player, dpi, msg;
};

// String length bytes stay within their capacities; every other byte,
// including the ones past a string's length, is arbitrary.
GameFiles PatternFiles(uint8_t seed) {
  // Each image starts from its own seed, so two files swapped by mistake differ at the same
  // offset.
  GameFiles f{Pattern(kAbsenceSize, seed), Pattern(kRosterSize, seed + 1),
              Pattern(kStandingSize, seed + 2), Pattern(kBoardSize, seed + 3)};
  for (std::size_t k = 0; k < kMaxPlayers; ++k) {
    uint8_t* p = f.player.data() + k * kPlayerRecordSize;
    // Decoding clamps a length above the capacity, so such a byte would not be written back as it
    // was. The remainder keeps it in range: 200 becomes 14 for a 30-character name, and 60 and 75
    // are the limits for the other two strings.
    p[0] %= 31;
    p[31] %= 31;
    p[86] %= 61;
  }
  for (std::size_t i = 0; i < kMessageSlots; ++i) f.msg[i * kMessageRecordSize + 2] %= 76;
  return f;
}

void WriteGame(const fs::path& dir, const GameFiles& f) {
  WriteBytes(dir / kAbsenceFile, f.daz);
  WriteBytes(dir / kPlayerFile, f.player);
  WriteBytes(dir / kStandingFile, f.dpi);
  WriteBytes(dir / kBoardFile, f.msg);
}

// A failed read is reported but does not stop the test; the state returned then holds its
// defaults, because Read assigns it only when all four files were read.
GameState LoadAll(const fs::path& dir) {
  GameState state;
  EXPECT_TRUE(GameStore(dir).Read(state).ok);
  return state;
}

TEST(StateFilesTest, LoadThenSaveKeepsEveryByte) {
  // Arbitrary bytes, including nonzero reserved words and bytes past string
  // lengths: a loaded game written back unchanged is the same files.
  TempDir dir;
  const GameFiles files = PatternFiles(11);
  WriteGame(dir.path(), files);
  const GameState state = LoadAll(dir.path());
  ASSERT_TRUE(testing::SaveGame(dir.path(), state).ok);
  EXPECT_EQ(ReadBytes(dir.path() / kAbsenceFile), files.daz);
  EXPECT_EQ(ReadBytes(dir.path() / kPlayerFile), files.player);
  EXPECT_EQ(ReadBytes(dir.path() / kStandingFile), files.dpi);
  EXPECT_EQ(ReadBytes(dir.path() / kBoardFile), files.msg);
  EXPECT_EQ(testing::LeftOvers(dir.path()), std::vector<std::string>{});
}

TEST(StateFilesTest, FieldsDecodeFromTheirOffsets) {
  TempDir dir;
  GameFiles files = PatternFiles(0);
  std::fill(files.player.begin(), files.player.end(), 0);
  std::fill(files.daz.begin(), files.daz.end(), 0);
  std::fill(files.dpi.begin(), files.dpi.end(), 0);
  std::fill(files.msg.begin(), files.msg.end(), 0);
  // Players are numbered from 1, so player 2 is the second record and starts one record size into
  // the file.
  uint8_t* p2 = files.player.data() + kPlayerRecordSize;  // player 2
  p2[31] = 3;
  p2[32] = 'R';
  p2[33] = 'e';
  p2[34] = 'v';
  p2[66] = 99;                     // churchStreet
  // Words are stored low byte first: FE FF is 0xFFFE, which is -2 as a signed 16-bit value.
  p2[153] = 0xFE, p2[154] = 0xFF;  // drinks -2
  files.daz[0] = 30;
  // The purge limit takes the first word, so player n's count is at byte 2 * n: player 50 is at
  // byte 100 and decodes to daysAway[49].
  files.daz[2 * 50] = 7;     // daysAway of player 50
  files.dpi[4 * 8] = 69;     // player 9 won
  // Slot 400 has index 399 and starts at byte 78 * 399 = 31122, with the recipient in its first
  // bytes.
  files.msg[78 * 399] = 50;  // slot 400 for player 50
  WriteGame(dir.path(), files);
  const GameState state = LoadAll(dir.path());
  EXPECT_EQ(state.roster.At(2).handle.str(), "Rev");
  EXPECT_EQ(state.roster.At(2).churchStreet, 99);
  EXPECT_EQ(state.roster.At(2).drinks, -2);
  EXPECT_EQ(state.absence.purgeAfterDays, 30);
  EXPECT_EQ(state.absence.daysAway[49], 7);
  EXPECT_EQ(state.standing.entries[8].winMark, kWinMark);
  EXPECT_EQ(state.board.slots[399].recipient, 50);
}

TEST(StateFilesTest, EveryPrefixOfAFileIsACleanError) {
  TempDir dir;
  const GameFiles files = PatternFiles(5);
  const struct {
    const char* name;
    const Bytes* bytes;
  } kFiles[] = {{kAbsenceFile, &files.daz},
                {kPlayerFile, &files.player},
                {kStandingFile, &files.dpi},
                {kBoardFile, &files.msg}};
  for (const auto& f : kFiles) {
    // The round before left its file cut to nothing, so the whole game is written again; only the
    // file under test may be short, or another one could be reported instead.
    WriteGame(dir.path(), files);
    // The test looks at the old value and then decrements, so the body sees full size - 1 down to
    // 0 and the unsigned counter never wraps inside it.
    for (std::size_t size = f.bytes->size(); size-- > 0;) {
      fs::resize_file(dir.path() / f.name, size);
      GameState state;
      state.absence.purgeAfterDays = 77;  // must survive a failed load
      const StateStatus status = GameStore(dir.path()).Read(state);
      ASSERT_FALSE(status.ok) << f.name << " " << size;
      ASSERT_EQ(status.Describe(), std::string(f.name) + " is too short: " + std::to_string(size) +
                                       " bytes, needs " + std::to_string(f.bytes->size()));
      ASSERT_EQ(state.absence.purgeAfterDays, 77);
    }
  }
}

TEST(StateFilesTest, ALongerFileIsRefusedNamingItsSize) {
  // Only a file of the exact size is a state file: anything longer was put
  // there by something else, and its first bytes are not the game's to read.
  TempDir dir;
  GameFiles files = PatternFiles(9);
  WriteGame(dir.path(), files);
  Bytes longer = files.player;
  longer.insert(longer.end(), 100, 0xEE);
  WriteBytes(dir.path() / kPlayerFile, longer);
  GameState state;
  EXPECT_EQ(GameStore(dir.path()).Read(state).Describe(),
            "player.dat is too long: 7850 bytes, needs 7750");
}

TEST(StateFilesTest, MissingFileIsNamedInOpeningOrder) {
  TempDir dir;
  WriteGame(dir.path(), PatternFiles(1));
  GameState state;
  const char* kOrder[] = {kAbsenceFile, kPlayerFile, kStandingFile};
  GameStore store(dir.path());
  // The files stay removed, so later rounds have several missing, yet the absence file is still
  // the one named because its status is looked at first.
  for (const char* name : kOrder) {  // removing one after another
    fs::remove(dir.path() / name);
    const StateStatus status = store.Read(state);
    EXPECT_EQ(status.Describe(), std::string(kAbsenceFile) + " is missing");
    EXPECT_EQ(status.file, kAbsenceFile);
  }
  WriteGame(dir.path(), PatternFiles(1));
  fs::remove(dir.path() / kStandingFile);
  fs::remove(dir.path() / kBoardFile);
  // With two missing, the standing file is reported ahead of the board, although a set writes the
  // board first: the reporting order and the writing order differ.
  EXPECT_EQ(store.Read(state).Describe(), "pewq.dpi is missing");
  WriteBytes(dir.path() / kStandingFile, PatternFiles(1).dpi);
  EXPECT_EQ(store.Read(state).Describe(), "msg.dat is missing");
}

TEST(StateFilesTest, FailedSaveReplacesNoFile) {
  // Every new file is written before the first is put in place, so a file
  // that cannot be written leaves the whole old game: here the disk "fills"
  // (a file size limit) halfway through the set.
  TempDir dir;
  const GameFiles old_files = PatternFiles(3);
  WriteGame(dir.path(), old_files);
  const GameState state = LoadAll(dir.path());
  // The size limit is set in a child process, because it would otherwise stay in force for the
  // rest of the test program.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // Ignoring SIGXFSZ makes an oversized write fail with EFBIG instead of killing the child.
  // Leaving through _exit skips destructors, so the child does not run TempDir's on the folder
  // that the parent still checks.
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // The limit is 7750 bytes: the roster just fits, but the board, with 400 slots of 78 bytes,
    // does not. The board comes second in writing order, after the absence file.
    const rlimit limit{kRosterSize, kRosterSize};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const StateStatus status = testing::SaveGame(dir.path(), state);
    ::_exit(!status.ok && status.file == kBoardFile && status.errorNumber == EFBIG ? 0 : 1);
  }
  int wstatus = 0;
  ASSERT_EQ(::waitpid(child, &wstatus, 0), child);
  // A failed expectation inside the child would not reach the parent's test result, so the child's
  // verdict travels as its exit code, 0 when the save failed as expected.
  EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0);
  EXPECT_EQ(ReadBytes(dir.path() / kAbsenceFile), old_files.daz);
  EXPECT_EQ(ReadBytes(dir.path() / kBoardFile), old_files.msg);
  EXPECT_EQ(testing::LeftOvers(dir.path()), std::vector<std::string>{});

  // A state file that is a folder is found before anything is written.
  fs::remove(dir.path() / kStandingFile);
  // The state loaded earlier is still in memory, so this save has a complete game to write and
  // only the folder at the file's name can stop it.
  fs::create_directory(dir.path() / kStandingFile);
  const StateStatus status = testing::SaveGame(dir.path(), state);
  EXPECT_EQ(status.Describe(), "pewq.dpi is a folder, not a regular file; refused");
  EXPECT_EQ(status.errorNumber, EISDIR);
  EXPECT_EQ(ReadBytes(dir.path() / kAbsenceFile), old_files.daz);
  EXPECT_EQ(testing::LeftOvers(dir.path()), std::vector<std::string>{});
}

TEST(StateFilesTest, SaveKeepsThePermissionsOfTheOldFile) {
  TempDir dir;
  WriteGame(dir.path(), PatternFiles(3));
  // Group write is the telling bit: a common umask of 022 would strip it from a newly created
  // file, so it survives only if the save carries the old mode over.
  fs::permissions(dir.path() / kPlayerFile, fs::perms::owner_read | fs::perms::owner_write |
                                                fs::perms::group_read | fs::perms::group_write);
  ASSERT_TRUE(testing::SaveGame(dir.path(), LoadAll(dir.path())).ok);
  EXPECT_EQ(fs::status(dir.path() / kPlayerFile).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::group_write);
}

// Zero and fractions are valid scales; unset, empty, negative, partly numeric and NaN values all
// fall back to 1. The variable changes between calls in one process, so PauseScale must not keep
// its first answer.
TEST(PauseTest, ScaleFromTheEnvironment) {
  const struct {
    const char* value;
    double scale;
  } kCases[] = {{nullptr, 1}, {"", 1},   {"0", 0},  {"0.25", 0.25}, {"3", 3},
                {"abc", 1},   {"-1", 1}, {"2x", 1}, {"nan", 1}};
  for (const auto& c : kCases) {
    // A null value stands for an unset variable, which is a different case from one set to an
    // empty string.
    if (c.value == nullptr) {
      ::unsetenv("PEWQ_PAUSE_SCALE");
    } else {
      ::setenv("PEWQ_PAUSE_SCALE", c.value, 1);
    }
    // Exact comparison works because 0, 0.25, 1 and 3 have exact binary forms, and a NaN let
    // through would fail, since it equals nothing.
    EXPECT_EQ(PauseScale(), c.scale) << (c.value ? c.value : "(unset)");
  }
  ::unsetenv("PEWQ_PAUSE_SCALE");
}

}  // namespace
}  // namespace pewq
