/*
 * Puts real game folders through commits, reads and visits, and checks the bytes left on disk. The
 * crash tests write a known game, run commits in a child process that is killed, then open the
 * folder with a new GameStore. Its Read has to come before the files are compared, because it
 * finishes or clears away what the dead program left. Other tests plant short files, symlinks,
 * damaged journals, foreign owners or a held lock, and check both the error and what became of the
 * folder. The presence tests follow a visit's file from EnterVisit until it is gone. Random games
 * come from fixed seeds, so each run starts from the same data.
 */
#include "state/store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "state/codec.h"
#include "tests/support/files.h"
#include "tests/support/game_files.h"
#include "tests/support/kill_at_step.h"

namespace pewq {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using testing::FolderBytes;
using testing::GameBytes;
using testing::LeftOvers;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// Not part of GameState: it joins a commit through AddFile, and GameBytes and FolderBytes leave it
// out, so tests have to look at it separately.
constexpr const char* kBulletin = "Pewn.blt";

// SaveGame goes through a GameStore commit itself, so the folder also gets its lock file here. A
// failed ASSERT returns from this helper alone; the calling test is marked failed but runs on.
void WriteGame(const fs::path& dir, const GameState& game) {
  ASSERT_TRUE(testing::SaveGame(dir, game).ok);
}

using testing::KillAtStep;
using testing::KilledInChild;

// Body of a commit that changes everything: the state of the four game files and the bulletin go
// into one set, so the five files are decided together.
Decision Replace(Transaction& t, const GameState& next, const std::string& bulletin) {
  t.state() = next;
  t.AddFile(kBulletin, Bytes(bulletin.begin(), bulletin.end()));
  return Decision::kWrite;
}

struct TwoGames {
  GameState old_game, new_game;
};

// The braces are evaluated left to right, so old_game is the first draw from the seed and new_game
// the second, the same pair on each run.
TwoGames MakeGames() {
  std::mt19937 rng(7);
  return {testing::RandomGame(rng), testing::RandomGame(rng)};
}

TEST(StoreTest, CommitKilledAtEveryStepLeavesTheWholeOldOrNewGame) {
  TempDir dir;
  const TwoGames g = MakeGames();
  // Sharing all but the roster with the old game leaves player.dat as the one file whose bytes
  // differ, which takes the commit down the path without a journal.
  GameState one_file = g.old_game;  // only the roster differs
  one_file.roster = g.new_game.roster;
  const struct {
    const char* what;
    const GameState* next;
    const char* bulletin;  // nullptr: none in the set
    std::size_t steps;
    // Counted from 0, like k below. With five files, steps 0 to 14 write them, 15 writes the
    // journal, 16 to 21 flush, and 22 renames the journal, so a kill after step 21 gives the old
    // game and after step 22 the new one. With one file, steps 0 to 2 write, 3 flushes, and 4 is
    // the rename that decides.
    std::size_t first_new;  // the step after which the new set is decided
  } kCases[] = {
      // 5 files of 3 steps, the journal written, 6 files flushed, the
      // journal renamed and flushed in place, 5 renames, the folder
      // flushed, the journal removed.
      {"four files and the bulletin", &g.new_game, "new", 5 * 3 + 1 + 6 + 2 + 5 + 2, 22},
      // 3 steps, the flush, the rename, the folder flushed: no journal.
      {"one file", &one_file, nullptr, 3 + 1 + 1 + 1, 4},
  };
  for (const auto& c : kCases) {
    // Each call opens its own store, so the counting run and the killed runs go through the same
    // steps from the start; only the observer differs.
    auto commit = [&](CommitObserver* observer) {
      GameStore store(dir.path(), {kCommitLockWait, observer});
      return store.Commit([&](Transaction& t) {
        t.state() = *c.next;
        if (c.bulletin != nullptr) {
          t.AddFile(kBulletin, Bytes(c.bulletin, c.bulletin + std::strlen(c.bulletin)));
        }
        return Decision::kWrite;
      });
    };
    WriteGame(dir.path(), g.old_game);
    // No step has the number -1, so this commit runs to its end and leaves the names of its steps.
    // The loop below takes its kill points from that list.
    KillAtStep counter(-1);
    ASSERT_TRUE(commit(&counter).ok) << c.what;
    const std::vector<std::string> steps = counter.steps;
    // A step added to or taken from the commit fails here first; first_new has to be worked out
    // again along with the count.
    ASSERT_EQ(steps.size(), c.steps) << c.what;

    for (std::size_t k = 0; k < steps.size(); ++k) {
      const std::string at = std::string(c.what) + ", killed after " + steps[k];
      WriteGame(dir.path(), g.old_game);
      // WriteGame puts back the four game files only. A bulletin left by the counting run or by an
      // earlier kill would spoil the check that it appears with the new game alone.
      fs::remove(dir.path() / kBulletin);
      ASSERT_TRUE(KilledInChild([&] {
        KillAtStep killer(static_cast<int>(k));
        (void)commit(&killer);
      })) << at;

      GameState seen;
      // Read before looking at the files: after a kill at step 22 or later the renames may still
      // be due, and this call carries them out from the journal.
      ASSERT_TRUE(GameStore(dir.path()).Read(seen).ok) << at;
      const auto files = FolderBytes(dir.path());
      const bool is_new = files == GameBytes(*c.next);
      // Either whole game passes here; the next check says which of the two it has to be for this
      // step.
      ASSERT_TRUE(is_new || files == GameBytes(g.old_game)) << "a mix: " << at;
      EXPECT_EQ(is_new, k >= c.first_new) << at;
      // What Read handed back must be what is on disk once it is done, not a state from before the
      // recovery.
      EXPECT_EQ(GameBytes(seen), files) << at;
      // The bulletin has no old version in this folder, so it may exist only if the new set won
      // and had one.
      EXPECT_EQ(fs::exists(dir.path() / kBulletin), is_new && c.bulletin != nullptr) << at;
      EXPECT_EQ(LeftOvers(dir.path()), std::vector<std::string>{}) << at;
    }
  }
}

TEST(StoreTest, RecoveryKilledHalfwayIsFinishedByTheNextProgram) {
  TempDir dir;
  const TwoGames g = MakeGames();
  // Commits stopped after their journal, then recoveries stopped after each
  // of their renames: the next one still ends with the whole new game.
  for (int renamed = 0; renamed < 5; ++renamed) {
    // The round before ended with the new game in place, so the old one has to be written again
    // for the next commit to have five files to change.
    WriteGame(dir.path(), g.old_game);
    ASSERT_TRUE(KilledInChild([&] {
      KillAtStep killer(22);  // journal renamed
      GameStore store(dir.path(), {kCommitLockWait, &killer});
      (void)store.Commit([&](Transaction& t) { return Replace(t, g.new_game, "new"); });
    }));
    ASSERT_TRUE(fs::exists(dir.path() / kJournalFile));
    ASSERT_TRUE(KilledInChild([&] {
      // Steps count from 0: killer(0) dies after the first rename and killer(4) after the fifth,
      // so the last round leaves no rename to do but still a journal to clear.
      KillAtStep killer(renamed);
      GameState ignored;
      (void)GameStore(dir.path(), {kCommitLockWait, &killer}).Read(ignored);
    }));
    GameState seen;
    ASSERT_TRUE(GameStore(dir.path()).Read(seen).ok);
    EXPECT_EQ(FolderBytes(dir.path()), GameBytes(g.new_game)) << renamed;
    EXPECT_EQ(LeftOvers(dir.path()), std::vector<std::string>{});
  }
}

TEST(StoreTest, KilledAtRandomMomentsTheFilesStayOneGeneration) {
  // Children commit generation after generation (every file carries the
  // number) and are killed at random moments; each time all four files must
  // show the same generation, and it never goes back.
  TempDir dir;
  std::mt19937 rng(11);
  GameState game = testing::RandomGame(rng);
  // One field in each of the four files. If a commit were torn, at least one of them would show
  // another number than the rest.
  auto stamp = [](GameState& state, int16_t generation) {
    state.absence.purgeAfterDays = generation;
    state.roster.At(1).members = generation;
    state.board.slots[0].recipient = generation;
    state.standing.entries[0].reserved = generation;
  };
  // RandomGame fills these fields with arbitrary values, so they are stamped before the first
  // write to make the count start at 1.
  stamp(game, 1);
  WriteGame(dir.path(), game);
  int16_t last = 1;
  for (int run = 0; run < 25; ++run) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child stays in this loop until SIGKILL ends it, so it does not get to the checks below
      // or to the destructor of its copy of dir, which would remove the parent's folder.
      GameStore store(dir.path());
      for (;;) {
        (void)store.Commit([&](Transaction& t) {
          // The next number comes from the state read under this commit, not from a variable in
          // the child, so a new child carries on from whatever generation the last one left on
          // disk.
          stamp(t.state(), static_cast<int16_t>(t.state().absence.purgeAfterDays + 1));
          return Decision::kWrite;
        });
      }
    }
    // Between 0 and 99999 microseconds. A short wait can end the child before its first commit,
    // which is why an unchanged generation is accepted below.
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 100000));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);

    GameState seen;
    // This read also recovers the folder before the next child starts.
    ASSERT_TRUE(GameStore(dir.path()).Read(seen).ok);
    const int16_t generation = seen.absence.purgeAfterDays;
    ASSERT_EQ(seen.roster.At(1).members, generation);
    ASSERT_EQ(seen.board.slots[0].recipient, generation);
    ASSERT_EQ(seen.standing.entries[0].reserved, generation);
    ASSERT_GE(generation, last);
    last = generation;
    ASSERT_EQ(LeftOvers(dir.path()), std::vector<std::string>{});
  }
  // Without this the test would pass even if no child had ever finished a commit.
  EXPECT_GT(last, 1);
}

TEST(StoreTest, WritesOnlyTheFilesWhoseBytesChanged) {
  TempDir dir;
  std::mt19937 rng(3);
  WriteGame(dir.path(), testing::RandomGame(rng));
  struct stat board_before {};
  // A replaced file is a new one renamed into place and so has another inode; the number is kept
  // to show at the end that msg.dat was not touched.
  ASSERT_EQ(::stat((dir.path() / kBoardFile).c_str(), &board_before), 0);
  GameStore store(dir.path());

  CommitReport report;
  ASSERT_TRUE(store
                  .Commit(
                      [](Transaction& t) {
                        t.state().roster.At(4).street = 77;
                        return Decision::kWrite;
                      },
                      &report)
                  .ok);
  EXPECT_EQ(report.files, std::vector<std::string>{kPlayerFile});
  // kWrite with nothing changed is a success that writes nothing. The same report is passed again,
  // so written has to be set afresh by each commit.
  ASSERT_TRUE(store.Commit([](Transaction&) { return Decision::kWrite; }, &report).ok);
  EXPECT_FALSE(report.written);
  const Bytes roster = ReadBytes(dir.path() / kPlayerFile);
  ASSERT_TRUE(store
                  .Commit(
                      [](Transaction& t) {
                        // The change is made to the transaction's state and dropped by kAbort; the
                        // call still counts as ok, since the body itself chose not to write.
                        t.state().roster.At(4).street = 1;
                        return Decision::kAbort;
                      },
                      &report)
                  .ok);
  EXPECT_FALSE(report.written);
  EXPECT_EQ(ReadBytes(dir.path() / kPlayerFile), roster);

  struct stat board_after {};
  ASSERT_EQ(::stat((dir.path() / kBoardFile).c_str(), &board_after), 0);
  EXPECT_EQ(board_after.st_ino, board_before.st_ino);
}

TEST(StoreTest, MissingOrShortFiles) {
  TempDir dir;
  std::mt19937 rng(5);
  WriteGame(dir.path(), testing::RandomGame(rng));
  // Two faults at once, a msg.dat cut to 100 of its 31200 bytes and a missing pewq.dpi, so that
  // the order in which they are reported shows.
  fs::resize_file(dir.path() / kBoardFile, 100);
  fs::remove(dir.path() / kStandingFile);
  GameStore store(dir.path());
  GameState state;
  // A marker value: if Read filled in part of the state before failing, 77 would be gone.
  state.absence.purgeAfterDays = 77;
  // A snapshot names the first bad file in the door's order; state is untouched.
  EXPECT_EQ(store.Read(state).Describe(), "pewq.dpi is missing");
  EXPECT_EQ(state.absence.purgeAfterDays, 77);

  // A commit may leave a bad file alone, never write over it by accident.
  const Bytes board = ReadBytes(dir.path() / kBoardFile);
  EXPECT_TRUE(store
                  .Commit([](Transaction& t) {
                    // Require asks only for the files this commit needs. The two bad ones are not
                    // among them, so the body can go on and change the roster.
                    EXPECT_EQ(t.Require({kPlayerFile, kAbsenceFile}).ok, true);
                    EXPECT_EQ(t.status(kBoardFile).Describe(),
                              "msg.dat is too short: 100 bytes, needs 31200");
                    t.state().roster.At(1).street = 9;
                    return Decision::kWrite;
                  })
                  .ok);
  EXPECT_EQ(store
                .Commit([](Transaction& t) {
                  // Touching the board means msg.dat would have to be written, and the short file
                  // on disk blocks that: the commit fails with the file's own fault.
                  t.state().board.slots[5].recipient = 3;
                  return Decision::kWrite;
                })
                .Describe(),
            "msg.dat is too short: 100 bytes, needs 31200");
  EXPECT_EQ(ReadBytes(dir.path() / kBoardFile), board);
  // Neither commit changed the standing, so the missing file was not quietly made either.
  EXPECT_FALSE(fs::exists(dir.path() / kStandingFile));

  // Unless every file is to be written anew.
  ASSERT_TRUE(store
                  .Commit([](Transaction& t) {
                    // Marks all four files for writing, whatever is on disk, which lifts the
                    // refusal above and gives the folder a full set again.
                    t.RewriteAll();
                    return Decision::kWrite;
                  })
                  .ok);
  EXPECT_TRUE(store.Read(state).ok);
}

TEST(StoreTest, NeverWritesThroughASymlink) {
  TempDir dir;
  TempDir outside;
  std::mt19937 rng(9);
  WriteGame(dir.path(), testing::RandomGame(rng));
  const fs::path victim = outside.path() / "passwd";
  WriteBytes(victim, Bytes{'r', 'o', 'o', 't'});
  // The names an older save used for its temporary files, and the bulletin.
  for (const char* name : {"player.dat.tmp", "msg.dat.tmp", "Pewn.blt.tmp", kBulletin}) {
    fs::create_symlink(victim, dir.path() / name);
  }
  GameStore store(dir.path());
  ASSERT_TRUE(store
                  .Commit([](Transaction& t) {
                    // The roster change and the added bulletin make this a set of two files, with
                    // temporary files and a journal, run in a folder full of planted links.
                    t.state().roster.At(1).street = 2;
                    t.AddFile(kBulletin, Bytes{'b'});
                    return Decision::kWrite;
                  })
                  .ok);
  EXPECT_EQ(ReadBytes(victim), (Bytes{'r', 'o', 'o', 't'}));
  // The rename takes the place of the link itself, so the name now holds a plain file and the
  // link's target keeps its bytes.
  EXPECT_FALSE(fs::is_symlink(dir.path() / kBulletin));
  EXPECT_EQ(ReadBytes(dir.path() / kBulletin), Bytes{'b'});

  // A symlinked lock file or journal is refused, not followed.
  fs::create_symlink(victim, dir.path() / kJournalFile);
  GameState state;
  EXPECT_EQ(store.Read(state).Describe(),
            "pewq.jnl is damaged; check the game files and remove it by hand");
  fs::remove(dir.path() / kJournalFile);
  // The store has already made a real lock file; it is moved aside to free the name for the link.
  fs::rename(dir.path() / kLockFile, dir.path() / "old.lck");
  fs::create_symlink(victim, dir.path() / kLockFile);
  // ELOOP is what open reports with O_NOFOLLOW when the last part of the path is a symlink.
  EXPECT_EQ(store.Read(state).errorNumber, ELOOP);
  EXPECT_EQ(ReadBytes(victim), (Bytes{'r', 'o', 'o', 't'}));
}

TEST(StoreTest, DamagedJournalStopsEveryProgram) {
  TempDir dir;
  std::mt19937 rng(2);
  WriteGame(dir.path(), testing::RandomGame(rng));
  const auto before = FolderBytes(dir.path());
  // The last three have the right shape, first line to end line, but name a target outside the
  // folder, a source given as an absolute path, and the lock file as a target. Each must be
  // refused before any rename.
  const char* kJournals[] = {
      "",
      "pewquest journal 1\nrename pewq-tmp.x player.dat\n",  // no end line
      "pewquest journal 1\nrename pewq-tmp.x ../player.dat\nend\n",
      "pewquest journal 1\nrename /etc/passwd player.dat\nend\n",
      "pewquest journal 1\nrename pewq-tmp.x pewq.lck\nend\n",
  };
  for (const char* journal : kJournals) {
    WriteBytes(dir.path() / kJournalFile, Bytes(journal, journal + std::strlen(journal)));
    GameState state;
    EXPECT_EQ(GameStore(dir.path()).Read(state).Describe(),
              "pewq.jnl is damaged; check the game files and remove it by hand")
        << journal;
    // The refusal comes before any change: the four files keep their bytes.
    EXPECT_EQ(FolderBytes(dir.path()), before);
  }
}

TEST(StoreTest, ReplacementsKeepTheOwnerAndModeTheSysopGave) {
  // Only root may give a file to another user, and the test also needs to run as somebody other
  // than the files' owner.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files away";
  TempDir dir;
  std::mt19937 rng(4);
  WriteGame(dir.path(), testing::RandomGame(rng));
  fs::remove(dir.path() / kLockFile);  // made afresh below, like the others
  // The BBS's user owns the game; root's nightly run must not take it over.
  for (const char* name : {kPlayerFile, kAbsenceFile, kBoardFile, kStandingFile}) {
    ASSERT_EQ(::chown((dir.path() / name).c_str(), 1234, 5678), 0);
    ASSERT_EQ(::chmod((dir.path() / name).c_str(), 0640), 0);
  }
  // One file gets a mode of its own, to show that a replacement takes the mode of the file it
  // replaces and not one mode for the whole folder.
  ASSERT_EQ(::chmod((dir.path() / kBoardFile).c_str(), 0660), 0);
  GameStore store(dir.path());
  ASSERT_TRUE(store
                  .Commit([](Transaction& t) {
                    t.state().roster.At(1).street = 3;
                    t.state().board.slots[1].recipient = 4;
                    t.AddFile(kBulletin, Bytes{'b'});  // a new file
                    return Decision::kWrite;
                  })
                  .ok);
  // The first two replace files that exist and keep their modes. The bulletin and the lock file
  // are new, yet must get the game's owner and 0640 instead of root's.
  const struct {
    const char* name;
    mode_t mode;
  } kCases[] = {{kPlayerFile, 0640}, {kBoardFile, 0660}, {kBulletin, 0640}, {kLockFile, 0640}};
  for (const auto& c : kCases) {
    struct stat st {};
    // lstat looks at the name itself, so a symlink could not pass with the owner and mode of its
    // target.
    ASSERT_EQ(::lstat((dir.path() / c.name).c_str(), &st), 0) << c.name;
    EXPECT_EQ(st.st_uid, 1234u) << c.name;
    EXPECT_EQ(st.st_gid, 5678u) << c.name;
    // The mask drops the file type bits and keeps the permission, setuid, setgid and sticky bits.
    EXPECT_EQ(st.st_mode & 07777, c.mode) << c.name;
  }
}

TEST(StoreTest, LockHeldTooLongIsAClearErrorNamingTheFolder) {
  TempDir dir;
  std::mt19937 rng(6);
  WriteGame(dir.path(), testing::RandomGame(rng));
  // flock locks belong to the open file, not to the process, so a second open of the lock file in
  // this same process is shut out just as another program would be.
  const testing::HeldGameLock holder(dir.path());
  ASSERT_TRUE(holder.held());
  // A wait of 30 ms keeps the test short and is the number the message must give.
  GameStore store(dir.path(), {std::chrono::milliseconds(30), nullptr});
  GameState state;
  const StateStatus status = store.Read(state);
  EXPECT_TRUE(status.lockBusy);
  EXPECT_EQ(status.Describe(), (dir.path() / kLockFile).string() +
                                   " is held by another program; gave up after 30 ms (a program"
                                   " working on the game may have hung)");
  EXPECT_TRUE(store
                  .Commit([](Transaction&) -> Decision {
                    // The body must not run at all without the lock; reaching it fails the test.
                    ADD_FAILURE();
                    return Decision::kAbort;
                  })
                  .lockBusy);
}

TEST(StoreTest, AFolderThatCannotBeWrittenIsNamedWithTheSystemsReason) {
  TempDir dir;
  EXPECT_TRUE(CheckFolderWritable(dir.path()).ok);
  EXPECT_EQ(LeftOvers(dir.path()), std::vector<std::string>{});
  // The empty last part makes the path end in a slash; the message has to name the folder without
  // it.
  const StateStatus missing = CheckFolderWritable(dir.path() / "gone" / "");
  EXPECT_EQ(missing.Describe(),
            (dir.path() / "gone").string() + " cannot be written: No such file or directory");
  EXPECT_EQ(missing.errorNumber, ENOENT);
  if (::geteuid() == 0) return;  // root writes a folder whatever its mode
  ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
  EXPECT_EQ(CheckFolderWritable(dir.path()).errorNumber, EACCES);
  // Gives write access back, so that TempDir can clear the folder if something was left in it.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
}

TEST(PresenceTest, AVisitIsListedUntilItLeaves) {
  TempDir dir;
  GameStore store(dir.path());
  VisitInfo info;
  info.node = 3;
  info.pid = ::getpid();
  info.startTime = 1700000000;
  // Seven letters and 23 spaces make 30 characters; the line on disk must keep the spaces at the
  // end.
  info.realName = "ANN LEE" + std::string(23, ' ');
  info.handle = "Sister\tAnn \\o/";  // a tab and backslashes survive the line
  std::unique_ptr<Presence> presence;
  ASSERT_TRUE(store.EnterVisit(info, presence).ok);
  EXPECT_EQ(presence->file(), "pewq-visit." + std::to_string(::getpid()));
  // One line of six fields with tabs between them: node, pid, start time, slot, real name and
  // handle. A tab or backslash inside a name would break that, so they are written as \x09 and
  // \x5C.
  const Bytes line = ReadBytes(dir.path() / presence->file());
  EXPECT_EQ(std::string(line.begin(), line.end()),
            "3\t" + std::to_string(::getpid()) +
                "\t1700000000\t0\tANN LEE                       \tSister\\x09Ann \\x5Co/\n");

  // Held open close-on-exec: a shell the sysop drops to does not keep it.
  int held = 0;
  // On Linux each entry here is a link to a file this process has open. The link shows the
  // resolved path, hence canonical on the other side of the comparison.
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    if (fs::read_symlink(entry.path(), ec) != fs::canonical(dir.path() / presence->file()))
      continue;
    ++held;
    EXPECT_NE(::fcntl(std::stoi(entry.path().filename().string()), F_GETFD) & FD_CLOEXEC, 0);
  }
  EXPECT_EQ(held, 1);

  // A slot is filled in later, once the visit is under way; Update must change what other readers
  // see without a second entry appearing.
  info.slot = 12;
  ASSERT_TRUE(presence->Update(info).ok);
  std::vector<VisitInfo> visits = store.Visits();
  ASSERT_EQ(visits.size(), 1u);
  EXPECT_EQ(visits[0].node, 3);
  EXPECT_EQ(visits[0].pid, ::getpid());
  EXPECT_EQ(visits[0].startTime, 1700000000);
  EXPECT_EQ(visits[0].slot, 12);
  EXPECT_TRUE(visits[0].realName == info.realName);
  EXPECT_TRUE(visits[0].handle.SameBytes(info.handle));
  EXPECT_EQ(visits[0].file, presence->file());

  std::size_t seen_in_commit = 0;
  ASSERT_TRUE(store
                  .Commit([&](Transaction& t) {
                    seen_in_commit = t.visits().size();
                    return Decision::kAbort;
                  })
                  .ok);
  EXPECT_EQ(seen_in_commit, 1u);
  // Destroying the Presence ends the visit: it leaves the list and its file is removed.
  presence.reset();
  EXPECT_TRUE(store.Visits().empty());
  EXPECT_FALSE(fs::exists(dir.path() / ("pewq-visit." + std::to_string(::getpid()))));
}

TEST(PresenceTest, ADeadVisitCountsForNothingAndIsSweptUnderTheLock) {
  TempDir dir;
  GameStore store(dir.path());
  // The pipe makes the parent wait until the child's visit is entered, and tells it whether that
  // worked.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    VisitInfo info;
    info.node = 2;
    info.slot = 5;
    std::unique_ptr<Presence> presence;
    char c = GameStore(dir.path()).EnterVisit(info, presence).ok ? 'y' : 'n';
    (void)!::write(ready[1], &c, 1);
    // The child must not return: presence would be destroyed and the file removed in good order,
    // which is just what this test has to avoid.
    for (;;) ::pause();  // killed while playing
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  const fs::path file = dir.path() / ("pewq-visit." + std::to_string(child));
  ASSERT_EQ(store.Visits().size(), 1u);
  EXPECT_EQ(store.Visits()[0].slot, 5);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  // SIGKILL runs no destructors, so the file outlives the child. Visits must leave it out even
  // while it is there.
  EXPECT_TRUE(fs::exists(file));
  EXPECT_TRUE(store.Visits().empty());
  // Sweeping is not tied to writing: by the end of a commit, even an aborted one, the dead visit's
  // file is gone.
  ASSERT_TRUE(store
                  .Commit([](Transaction& t) {
                    EXPECT_TRUE(t.visits().empty());
                    return Decision::kAbort;
                  })
                  .ok);
  EXPECT_FALSE(fs::exists(file));
  ::close(ready[0]);
  ::close(ready[1]);
}

TEST(PresenceTest, AVisitStartsWithASnapshotUnderOneTakeOfTheLock) {
  TempDir dir;
  std::mt19937 rng(8);
  const GameState game = testing::RandomGame(rng);
  WriteGame(dir.path(), game);
  fs::remove(dir.path() / kStandingFile);
  GameStore store(dir.path());
  VisitInfo info;
  info.node = 4;
  std::unique_ptr<Presence> presence;
  GameState seen;
  // A marker again: a snapshot that fails must not reach the caller's state, and presence must
  // stay null so that nobody holds a half-started visit.
  seen.absence.purgeAfterDays = 77;
  // A file that cannot be read: no visit starts, and nothing is taken in.
  EXPECT_EQ(store.EnterVisit(info, presence, &seen).Describe(), "pewq.dpi is missing");
  EXPECT_EQ(presence, nullptr);
  EXPECT_EQ(seen.absence.purgeAfterDays, 77);
  EXPECT_TRUE(store.Visits().empty());
  EXPECT_EQ(LeftOvers(dir.path()), std::vector<std::string>{});

  WriteGame(dir.path(), game);
  // The same call now succeeds and gives both results, the visit and the whole game as written.
  ASSERT_TRUE(store.EnterVisit(info, presence, &seen).ok);
  EXPECT_EQ(GameBytes(seen), GameBytes(game));
  ASSERT_EQ(store.Visits().size(), 1u);
  EXPECT_EQ(store.Visits()[0].node, 4);
}

TEST(PresenceTest, LinesThatDoNotParse) {
  VisitInfo info;
  // Among the bad lines are one without its newline, a slot of 51, a missing handle, a node that
  // is no number, an escape with one hex digit, and a seventh field.
  for (const char* line : {"", "1\t2\t3\t4\tname\thandle", "1\t2\t3\t51\tname\thandle\n",
                           "1\t2\t3\t4\tname\n", "x\t2\t3\t4\tname\thandle\n",
                           "1\t2\t3\t4\tna\\x4\thandle\n", "1\t2\t3\t4\tname\thandle\textra\n"}) {
    EXPECT_FALSE(ParsePresenceLine(line, info)) << line;
  }
  // The edge of what is accepted: slot 50 is the highest, and both names may be empty as long as
  // their tabs are there.
  EXPECT_TRUE(ParsePresenceLine("1\t2\t3\t50\t\t\n", info));
  EXPECT_EQ(info.slot, 50);
}

}  // namespace
}  // namespace pewq
