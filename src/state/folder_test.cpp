// A game folder against someone who can write it: what a program run as
// root does with links, FIFOs, folders and files of the wrong size planted
// at the game's names, with journals it did not write, and with a lock file
// replaced under it. Every refusal names the file and leaves the folder as
// it was.
#include "state/folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "state/codec.h"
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

// Everything in a folder: each entry's kind and bytes (a link's target).
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  // A sorted map makes two snapshots comparable whatever order the folder lists its entries in.
  // Only the top level is read: a folder counts as "folder" whatever it holds.
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const fs::path& p = entry.path();
    std::string what;
    // Links are tested first and through symlink_status, which looks at the entry itself. A FIFO
    // falls through to "other" and is never opened, since reading one without a writer would hang
    // the test.
    if (fs::is_symlink(fs::symlink_status(p))) {
      what = "link " + fs::read_symlink(p).string();
    } else if (fs::is_regular_file(fs::symlink_status(p))) {
      const Bytes bytes = ReadBytes(p);
      what = "file " + std::string(bytes.begin(), bytes.end());
    } else if (fs::is_directory(fs::symlink_status(p))) {
      what = "folder";
    } else {
      what = "other";
    }
    entries[p.filename().string()] = what;
  }
  return entries;
}

// A secret outside the folder that only root may read, of the size of the
// file a link stands for, so that only the link itself can give it away.
fs::path RootOnlyFile(const fs::path& dir, std::size_t size) {
  // The size is part of the name, so secrets of different sizes can share one folder. A second
  // call with the same size writes the same bytes again.
  const fs::path path = dir / ("secret-" + std::to_string(size));
  WriteBytes(path, Bytes(size, 'S'));
  EXPECT_EQ(::chmod(path.c_str(), 0600), 0);
  return path;
}

// The size a file must have to pass the size check, so that a link's target gives no other ground
// for refusal. The last return serves the lock file, which must be empty: its 16 bytes would show
// up as "too long" if the link were followed.
std::size_t SizeOf(const std::string& name) {
  if (name == kAbsenceFile) return kAbsenceSize;
  if (name == kPlayerFile) return kRosterSize;
  if (name == kStandingFile) return kStandingSize;
  if (name == kBoardFile) return kBoardSize;
  if (name == kJournalFile) return 64 * 1024;  // the most a journal may hold
  return 16;
}

// The number of the value appears in the failure text, so "planted as case 1" means kFifo.
enum class Plant { kLink, kFifo, kFolder, kTooLong };

// Puts one wrong entry at a game file's name. The ASSERT in here ends only this function, not the
// test that called it.
void PlantAt(const fs::path& dir, const fs::path& outside, const std::string& name, Plant plant) {
  const fs::path path = dir / name;
  // Links, FIFOs and folders cannot be made over an existing name, so the game's own file goes
  // first. A name that is not there, such as the journal's after a finished save, is no error for
  // remove.
  fs::remove(path);
  switch (plant) {
    case Plant::kLink:
      fs::create_symlink(RootOnlyFile(outside, SizeOf(name)), path);
      break;
    case Plant::kFifo:
      // With no writer on the other end, a plain blocking open for reading would wait forever, so
      // a store that forgot to open without blocking hangs here instead of failing.
      ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);
      break;
    case Plant::kFolder:
      fs::create_directory(path);
      break;
    case Plant::kTooLong:
      // One byte is already too much for the lock file. The others get 100 bytes over their limit:
      // 7750 becomes 7850 for the roster and 31200 becomes 31300 for the board, the numbers in the
      // expected messages; the journal gets 65536 + 100 = 65636.
      WriteBytes(path, Bytes(name == kLockFile ? 1 : SizeOf(name) + 100, 'L'));
      break;
  }
}

// Each case meets a read, a commit that edits the game and a commit that writes it anew. A data
// file that is merely too long stops the first two, but not the third, which does not need its old
// content; a link, a FIFO or a folder stops all three.
TEST(FolderAttackTest, PlantedFilesAreRefusedAndTheFolderStaysAsItWas) {
  const struct {
    const char* name;
    Plant plant;
    const char* message;      // after the name
    bool stops_a_fresh_game;  // also a commit that writes all four anew
  } kCases[] = {
      {kPlayerFile, Plant::kLink, "is a symbolic link; refused", true},
      {kAbsenceFile, Plant::kLink, "is a symbolic link; refused", true},
      {kStandingFile, Plant::kLink, "is a symbolic link; refused", true},
      {kBoardFile, Plant::kLink, "is a symbolic link; refused", true},
      {kPlayerFile, Plant::kFifo, "is a FIFO, not a regular file; refused", true},
      {kBoardFile, Plant::kFifo, "is a FIFO, not a regular file; refused", true},
      {kAbsenceFile, Plant::kFolder, "is a folder, not a regular file; refused", true},
      {kPlayerFile, Plant::kTooLong, "is too long: 7850 bytes, needs 7750", false},
      {kBoardFile, Plant::kTooLong, "is too long: 31300 bytes, needs 31200", false},
      {kJournalFile, Plant::kLink, "is damaged; check the game files and remove it by hand", true},
      {kJournalFile, Plant::kFifo, "is damaged; check the game files and remove it by hand", true},
      {kJournalFile, Plant::kFolder, "is damaged; check the game files and remove it by hand",
       true},
      {kJournalFile, Plant::kTooLong, "is damaged; check the game files and remove it by hand",
       true},
      {kLockFile, Plant::kLink, "is a symbolic link; refused", true},
      {kLockFile, Plant::kFifo, "is a FIFO, not a regular file; refused", true},
      {kLockFile, Plant::kFolder, "is a folder, not a regular file; refused", true},
      {kLockFile, Plant::kTooLong, "is too long: 1 bytes, needs 0", true},
  };
  // The fixed seed gives the same sequence of numbers on each run, so a failing case can be
  // repeated.
  std::mt19937 rng(19);
  const GameState game = testing::RandomGame(rng);
  for (const auto& c : kCases) {
    const std::string what =
        std::string(c.name) + " planted as case " + std::to_string(static_cast<int>(c.plant));
    // New folders for each case keep one plant from affecting the next. The secret lies in a
    // separate folder, so a link to it leads out of the game folder.
    TempDir dir, outside;
    ASSERT_TRUE(testing::SaveGame(dir.path(), game).ok);
    GameState seen;
    ASSERT_TRUE(GameStore(dir.path()).Read(seen).ok);  // the lock file is made
    PlantAt(dir.path(), outside.path(), c.name, c.plant);
    // Taken after the plant and after the lock file exists, so any difference found later was made
    // by the store calls below.
    const auto before = Snapshot(dir.path());
    const auto secrets = Snapshot(outside.path());

    GameStore store(dir.path());
    // For the lock file with one byte this gives "pewq.lck is too long: 1 bytes, needs 0".
    const std::string expected = std::string(c.name) + " " + c.message;
    EXPECT_EQ(store.Read(seen).Describe(), expected) << what;
    bool changed = false;
    EXPECT_EQ(store
                  .Commit([&](Transaction& t) {
                    // Records that the callback ran at all. A refused commit must not hand it a
                    // state, because that state could not have been read properly.
                    changed = true;
                    // One edit in each of the four parts, so a commit wrongly let through would
                    // have a reason to write whichever file was planted.
                    t.state().roster.At(1).street = 7;
                    t.state().board.slots[0].recipient = 2;
                    t.state().absence.daysAway[0] = 3;
                    t.state().standing.entries[0].winMark = 69;
                    return Decision::kWrite;
                  })
                  .Describe(),
              expected)
        << what;
    const StateStatus fresh = store.Commit([](Transaction& t) {
      t.RewriteAll();
      return Decision::kWrite;
    });
    // Compared both ways: a fresh game that fails where it should succeed is as wrong as one that
    // goes through.
    EXPECT_EQ(!fresh.ok, c.stops_a_fresh_game) << what << ": " << fresh.Describe();
    if (c.stops_a_fresh_game) {
      EXPECT_EQ(fresh.Describe(), expected) << what;
      // Temporary files left by the refused commits would show up here as extra entries. Where the
      // fresh commit succeeds the folder has rightly changed, so it is not compared.
      EXPECT_EQ(Snapshot(dir.path()), before) << what;
      EXPECT_FALSE(changed) << what;
    }
    // A write through the link would change the secret's bytes, which a look at the game folder
    // alone would not show.
    EXPECT_EQ(Snapshot(outside.path()), secrets) << what;
  }
}

// Every journal here must be refused by a read and by a commit alike, with nothing renamed or
// removed, not even the parts of it that are in order.
TEST(FolderAttackTest, JournalsThatAreNotTheGamesAreNeverApplied) {
  TempDir dir, outside;
  std::mt19937 rng(23);
  const GameState game = testing::RandomGame(rng);
  // The second draw from the generator is a different game, so applying any of its files would be
  // visible in the snapshot.
  GameState other = testing::RandomGame(rng);
  const Bytes new_roster = EncodeRoster(other.roster);
  const Bytes new_board = EncodeBoard(other.board);
  // What the game's own journal would say for these bytes.
  auto sum = [](const Bytes& bytes) {
    // This is 64-bit FNV-1a: xor the byte in, then multiply. The product is meant to wrap at 64
    // bits, which unsigned arithmetic guarantees. No bytes at all leave the start value, printed
    // as cbf29ce484222325.
    uint64_t hash = 14695981039346656037ULL;
    for (uint8_t b : bytes) hash = (hash ^ b) * 1099511628211ULL;
    // Sixteen hex digits and the closing zero; the padding in the format keeps small sums at full
    // width.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return std::string(text);
  };
  // Builds a line such as "rename pewq-tmp.msg.dat.B2 msg.dat 31200 <sum>". Size and sum come from
  // the same bytes, so a case that wants one of them wrong writes its line out by hand.
  auto line = [&](const std::string& temp, const std::string& target, const Bytes& bytes) {
    return "rename " + temp + " " + target + " " + std::to_string(bytes.size()) + " " + sum(bytes) +
           "\n";
  };
  // Version 2 knows only rename lines. The cases with save lines use version 3, except the one
  // that checks that version 2 refuses them.
  const std::string head = "pewquest journal 2\n";
  // A temporary name carries its target's name in the middle. A line that pairs it with another
  // target is refused even when size and sum are right.
  const std::string roster_temp = "pewq-tmp.player.dat.A1";
  const std::string board_temp = "pewq-tmp.msg.dat.B2";
  const Bytes config{'L', 'I', 'N', 'K', '\n'};
  // The answer to a journal whose text breaks the rules. One that reads well but whose temporary
  // files do not fit it gets "cannot be finished" and the name of the file concerned.
  const std::string damaged = "pewq.jnl is damaged; check the game files and remove it by hand";
  // The plant functions hold references to the folders and bytes above and run only in the loop,
  // after the folder was emptied and filled again.
  const struct {
    const char* what;
    std::string journal;
    std::function<void()> plant;  // temporary files and the like
    std::string message;
  } kCases[] = {
      {"names pewq.cfg", head + line("pewq-tmp.pewq.cfg.C3", "pewq.cfg", config) + "end\n",
       [&] { WriteBytes(dir.path() / "pewq-tmp.pewq.cfg.C3", config); }, damaged},
      {"the version before sizes",
       "pewquest journal 1\nrename " + roster_temp + " player.dat\nend\n",
       [&] { WriteBytes(dir.path() / roster_temp, new_roster); }, damaged},
      {"a temporary file of another target",
       head + "rename pewq-tmp.msg.dat.X player.dat 7750 " + sum(new_roster) + "\nend\n",
       [&] { WriteBytes(dir.path() / "pewq-tmp.msg.dat.X", new_roster); }, damaged},
      {"a target twice",
       head + line(roster_temp, "player.dat", new_roster) +
           line("pewq-tmp.player.dat.C", "player.dat", new_roster) + "end\n",
       [&] { WriteBytes(dir.path() / roster_temp, new_roster); }, damaged},
      {"a wrong size for the target",
       head + "rename " + roster_temp + " player.dat 100 " + sum(Bytes(100)) + "\nend\n",
       [&] { WriteBytes(dir.path() / roster_temp, Bytes(100)); }, damaged},
      {"a path", head + line("pewq-tmp.player.dat.A1", "../player.dat", new_roster) + "end\n",
       [] {}, damaged},
      {"a save file in the version before them",
       head + line(roster_temp, "player.dat", new_roster) +
           "save pewq-save.1.a 0123456789abcdef remove\nend\n",
       [&] { WriteBytes(dir.path() / roster_temp, new_roster); }, damaged},
      {"a save file that is not named as one",
       "pewquest journal 3\n" + line(roster_temp, "player.dat", new_roster) +
           "save ../pewq-save.1.a 0123456789abcdef remove\nend\n",
       [&] { WriteBytes(dir.path() / roster_temp, new_roster); }, damaged},
      {"a save file to do something else with",
       "pewquest journal 3\n" + line(roster_temp, "player.dat", new_roster) +
           "save pewq-save.1.a 0123456789abcdef keep\nend\n",
       [&] { WriteBytes(dir.path() / roster_temp, new_roster); }, damaged},
      {"a rename after the save files",
       "pewquest journal 3\nsave pewq-save.1.a 0123456789abcdef remove\n" +
           line(roster_temp, "player.dat", new_roster) + "end\n",
       [&] { WriteBytes(dir.path() / roster_temp, new_roster); }, damaged},
      {"a temporary file that is a link to a secret",
       head + line(roster_temp, "player.dat", Bytes(kRosterSize, 'S')) +
           line(board_temp, "msg.dat", new_board) + "end\n",
       [&] {
         // The journal records the size and sum of exactly these 'S' bytes, so both would match if
         // the link were followed. Being a link is the only thing left to refuse it for.
         fs::create_symlink(RootOnlyFile(outside.path(), kRosterSize), dir.path() / roster_temp);
         WriteBytes(dir.path() / board_temp, new_board);
       },
       "pewq.jnl cannot be finished: " + roster_temp +
           " is not the file it names; check the game files and remove it by hand"},
      {"a temporary file that is not what it recorded",
       head + line(roster_temp, "player.dat", new_roster) + line(board_temp, "msg.dat", new_board) +
           "end\n",
       [&] {
         WriteBytes(dir.path() / roster_temp, new_roster);
         Bytes torn = new_board;
         // One flipped bit leaves the size as recorded, so only the sum can tell. The roster is
         // listed first and is in order, yet must not be renamed: all the files have to be checked
         // before the first rename.
         torn[100] ^= 1;
         WriteBytes(dir.path() / board_temp, torn);
       },
       "pewq.jnl cannot be finished: " + board_temp +
           " is not the file it names; check the game files and remove it by hand"},
      {"half a set: one temporary file removed by hand",
       head + line(roster_temp, "player.dat", new_roster) + line(board_temp, "msg.dat", new_board) +
           "end\n",
       [&] { WriteBytes(dir.path() / roster_temp, new_roster); },
       "pewq.jnl cannot be finished: the new msg.dat is gone; check the game files and remove it"
       " by hand"},
  };
  for (const auto& c : kCases) {
    // The paths are collected before anything is deleted, because it is unspecified whether a
    // directory iterator notices entries removed during the walk. Removing a link leaves its
    // target alone.
    std::vector<fs::path> old;
    for (const auto& entry : fs::directory_iterator(dir.path())) old.push_back(entry.path());
    for (const fs::path& p : old) fs::remove(p);
    ASSERT_TRUE(testing::SaveGame(dir.path(), game).ok);
    // A file that is not part of the game's set. The first case's journal would replace it with
    // "LINK", and the snapshot would show that.
    WriteBytes(dir.path() / "pewq.cfg", Bytes{'c', 'f', 'g'});
    GameState unused;
    ASSERT_TRUE(GameStore(dir.path()).Read(unused).ok);  // the lock file is made
    c.plant();
    // Written last: with the journal already there, the read that makes the lock file would be
    // refused itself.
    WriteBytes(dir.path() / kJournalFile, Bytes(c.journal.begin(), c.journal.end()));
    const auto before = Snapshot(dir.path());
    GameStore store(dir.path());
    GameState seen;
    EXPECT_EQ(store.Read(seen).Describe(), c.message) << c.what;
    // The commit meets the same journal again, which also shows that the refused read did not
    // remove it.
    EXPECT_EQ(store.Commit([](Transaction&) { return Decision::kWrite; }).Describe(), c.message)
        << c.what;
    EXPECT_EQ(Snapshot(dir.path()), before) << c.what;
  }
}

TEST(FolderAttackTest, AFinishedSetsJournalComingBackRenamesNothing) {
  // After a power cut a journal whose removal was not yet on the disk may
  // come back: every file it names is in place, or was changed since by a
  // commit of one file. It goes; nothing else changes.
  TempDir dir;
  std::mt19937 rng(29);
  const GameState game = testing::RandomGame(rng);
  // Two files differ from the saved game, so the commit goes through a journal for the test to
  // keep.
  GameState changed = game;
  changed.roster.At(3).members = 77;
  changed.board.slots[3].recipient = 9;
  ASSERT_TRUE(testing::SaveGame(dir.path(), game).ok);
  struct Keep : CommitObserver {
    std::string journal;
    fs::path dir;
    void Step(std::string_view step) override {
      // At this step the journal has its final name and is complete; by the time Commit returns it
      // is gone, so this is the moment to copy it.
      if (step == "journal renamed") {
        const Bytes b = ReadBytes(dir / kJournalFile);
        journal.assign(b.begin(), b.end());
      }
    }
  } keep;
  keep.dir = dir.path();
  ASSERT_TRUE(GameStore(dir.path(), {kCommitLockWait, &keep})
                  .Commit([&](Transaction& t) {
                    t.state() = changed;
                    return Decision::kWrite;
                  })
                  .ok);
  // An empty copy written back later would test a broken journal instead of a finished one.
  ASSERT_NE(keep.journal, "");
  ASSERT_TRUE(GameStore(dir.path())
                  .Commit([](Transaction& t) {
                    // The kept journal recorded the roster with 77, so player.dat now matches
                    // neither its sum nor the older game. Recovery must not take that for damage.
                    t.state().roster.At(3).members = 78;  // player.dat changed since
                    return Decision::kWrite;
                  })
                  .ok);
  const auto files = testing::FolderBytes(dir.path());
  WriteBytes(dir.path() / kJournalFile, Bytes(keep.journal.begin(), keep.journal.end()));
  GameState seen;
  // None of the temporary files the journal names is left, which marks the set as finished. Had
  // only some of them been gone, the read would be refused, as in the "half a set" case above.
  ASSERT_TRUE(GameStore(dir.path()).Read(seen).ok);
  EXPECT_EQ(testing::FolderBytes(dir.path()), files);
  EXPECT_EQ(testing::LeftOvers(dir.path()), std::vector<std::string>{});
}

TEST(FolderAttackTest, ALockFileReplacedWhileHeldIsTakenAfresh) {
  // A holds the lock; B waits on the same file; the file is replaced (a
  // backup restored) and C locks the new one. When A lets go, B must see
  // that its file is no longer the game's lock and wait for C.
  TempDir dir;
  std::mt19937 rng(31);
  ASSERT_TRUE(testing::SaveGame(dir.path(), testing::RandomGame(rng)).ok);
  GameStore store(dir.path());
  std::atomic<bool> a_holds{false}, a_may_go{false}, b_in{false};
  std::thread a([&] {
    (void)store.Commit([&](Transaction&) {
      // Set inside the callback, which runs with the lock held, so the main thread goes on only
      // once A really has it.
      a_holds = true;
      while (!a_may_go) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      // Aborting writes nothing: the test is about who holds the lock, not about the game.
      return Decision::kAbort;
    });
  });
  while (!a_holds) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::thread b([&] {
    // B's wait has to outlast both sleeps below, or its commit would give up and not be ok.
    EXPECT_TRUE(GameStore(dir.path())
                    .Commit([&](Transaction&) {
                      b_in = true;
                      return Decision::kAbort;
                    })
                    .ok);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // B waits on the old file
  WriteBytes(dir.path() / "restored.lck", {});
  // The rename puts a new file at the name in one step. A flock belongs to the opened file and not
  // to its name, so A and B stay with the old file and nobody holds the new one.
  fs::rename(dir.path() / "restored.lck", dir.path() / kLockFile);
  // Opened after the rename, so C gets the new file. It must hold the lock before A is let go, or
  // B could rightly be first.
  const int c = ::open((dir.path() / kLockFile).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(c, LOCK_EX), 0);
  a_may_go = true;
  a.join();
  // A's release gives B the lock of the old file. The pause leaves a B that is content with that
  // enough time to go in and be caught.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(b_in) << "B went in while C held the game's lock";
  ::close(c);
  // Closing C's only descriptor dropped its lock, so B can now finish; without that the join would
  // last until B's own deadline.
  b.join();
  EXPECT_TRUE(b_in);
}

TEST(FolderTest, ReadsShareTheLockThatCommitsTakeAlone) {
  TempDir dir;
  std::mt19937 rng(37);
  ASSERT_TRUE(testing::SaveGame(dir.path(), testing::RandomGame(rng)).ok);
  GameState seen;
  ASSERT_TRUE(GameStore(dir.path()).Read(seen).ok);
  // flock conflicts between separate opens even within one process, so this descriptor stands for
  // another program reading the game.
  const int reader = ::open((dir.path() / kLockFile).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(reader, LOCK_SH), 0);
  // The interactive wait for reads, the long one for a finished visit's save.
  GameStore store(dir.path(), {std::chrono::milliseconds(30), nullptr, std::chrono::seconds(60)});
  // The shared lock held by reader does not stand in the way, so the 30 ms are not needed.
  EXPECT_TRUE(store.Read(seen).ok);
  // The two waits lie far apart and are swapped against the store above, so the time named in the
  // message shows which one was used: 40 ms for kUnattended, 30 ms for the ordinary commit.
  GameStore quick(dir.path(), {std::chrono::seconds(60), nullptr, std::chrono::milliseconds(40)});
  const StateStatus save =
      quick.Commit([](Transaction&) { return Decision::kWrite; }, nullptr, LockWait::kUnattended);
  EXPECT_TRUE(save.lockBusy);
  EXPECT_NE(save.Describe().find("gave up after 40 ms"), std::string::npos) << save.Describe();
  const StateStatus commit = store.Commit([](Transaction&) { return Decision::kWrite; });
  EXPECT_NE(commit.Describe().find("gave up after 30 ms"), std::string::npos) << commit.Describe();
  ::close(reader);
}

TEST(FolderTest, ALockWaitEndsAtItsDeadlineAndOnlyThen) {
  TempDir dir;
  const fs::path path = dir.path() / "l";
  WriteBytes(path, {});
  // Two opens make two independent lock holders. A duplicate of one descriptor would share its
  // lock and never have to wait.
  const int holder = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const int waiter = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // The deadline has passed by the time of the call, yet a lock that is free must be granted and
  // not reported as ETIMEDOUT.
  ASSERT_EQ(LockUntil(holder, LOCK_SH, std::chrono::steady_clock::now()), 0);
  EXPECT_EQ(LockUntil(waiter, LOCK_SH, std::chrono::steady_clock::now()), 0);  // shared
  // Gives up the waiter's shared lock, so that the holder's is the only one in the way and the
  // next call asks from scratch.
  ASSERT_EQ(::flock(waiter, LOCK_UN), 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(LockUntil(waiter, LOCK_EX, start + std::chrono::milliseconds(50)), ETIMEDOUT);
  // The start was read before the deadline was derived from it, on the same steady clock, so
  // anything under 50 ms means the wait ended early.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
  // Released meanwhile: the waiter is woken by the release.
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ::flock(holder, LOCK_UN);
  });
  // The minute is only an upper bound. The release comes after about 20 ms, and 0 shows that it
  // was the lock that ended the wait and not the deadline.
  EXPECT_EQ(LockUntil(waiter, LOCK_EX, std::chrono::steady_clock::now() + std::chrono::minutes(1)),
            0);
  // Joined before the closes, because the thread still uses the holder's descriptor.
  release.join();
  ::close(holder);
  ::close(waiter);
}

TEST(FolderTest, NetworkFilesystemsAreKnownByTheirMagic) {
  const struct {
    // Needs 64 bits: 0xFF534D42 is 4283649346, more than a signed 32-bit number holds.
    int64_t magic;
    const char* name;  // nullptr: a local filesystem
  } kCases[] = {{0x6969, "NFS"},
                {0xFF534D42, "CIFS"},
                {0xFE534D42, "SMB2"},
                {0x517B, "SMB"},
                {0x01021997, "9P"},
                {0xEF53, nullptr} /* ext4 */,
                {0x01021994, nullptr} /* tmpfs */,
                {0x58465342, nullptr} /* xfs */,
                {0x9123683E, nullptr} /* btrfs */};
  for (const auto& c : kCases) {
    const char* name = NetworkFilesystemName(c.magic);
    // Both sides become strings, so that the text is compared and not the pointers; a null pointer
    // gets a word of its own, as a string cannot be made from it.
    EXPECT_EQ(name == nullptr ? std::string("local") : std::string(name),
              c.name == nullptr ? std::string("local") : std::string(c.name))
        << std::hex << c.magic;
  }
  TempDir dir;
  UniqueFd fd;
  ASSERT_TRUE(OpenFolder(dir.path(), fd).ok);
  // Holds only where the temporary folder is on a local filesystem.
  EXPECT_TRUE(CheckLocalFolder(fd.get(), dir.path()).ok);
}

// Records the steps; checks that every rename rests on flushed bytes.
class FlushOrder : public CommitObserver {
 public:
  // Stores a copy, since the view is only certain to be valid during the call.
  void Step(std::string_view step) override { steps.emplace_back(step); }
  // The index of the first step equal to the whole text, at or after from. A missing step gives
  // SIZE_MAX, larger than any index, so it fails as the smaller side of EXPECT_LT.
  std::size_t At(const std::string& step, std::size_t from = 0) const {
    for (std::size_t i = from; i < steps.size(); ++i) {
      if (steps[i] == step) return i;
    }
    return SIZE_MAX;
  }
  std::vector<std::string> steps;
};

TEST(FolderTest, EveryRenameFollowsTheFlushesItDependsOn) {
  TempDir dir;
  std::mt19937 rng(41);
  const GameState game = testing::RandomGame(rng);
  const GameState next = testing::RandomGame(rng);
  for (const bool whole_set : {true, false}) {
    // Puts the first game back for each pass. The first pass leaves next in the folder, and
    // committing next's roster on top of that would change nothing.
    ASSERT_TRUE(testing::SaveGame(dir.path(), game).ok);
    FlushOrder order;
    ASSERT_TRUE(GameStore(dir.path(), {kCommitLockWait, &order})
                    .Commit([&](Transaction& t) {
                      if (whole_set)
                        t.state() = next;
                      else
                        t.state().roster = next.roster;
                      return Decision::kWrite;
                    })
                    .ok);
    const std::vector<std::string> files =
        whole_set ? std::vector<std::string>{kAbsenceFile, kBoardFile, kPlayerFile, kStandingFile}
                  : std::vector<std::string>{kPlayerFile};
    // Opposite extremes, so the first rename found replaces both.
    std::size_t first_rename = SIZE_MAX, last_rename = 0;
    for (const std::string& f : files) {
      const std::size_t renamed = order.At("renamed " + f);
      // Has to stop the test here: as the larger side of the next comparison, SIZE_MAX would let a
      // rename that never happened pass.
      ASSERT_NE(renamed, SIZE_MAX) << f;
      EXPECT_LT(order.At("flushed " + f), renamed) << f;
      first_rename = std::min(first_rename, renamed);
      last_rename = std::max(last_rename, renamed);
    }
    if (whole_set) {
      // The journal's bytes, then its name (the folder flushed: "in place"),
      // are on the disk before any rename.
      const std::size_t renamed = order.At("journal renamed");
      EXPECT_LT(order.At("flushed pewq.jnl"), renamed);
      EXPECT_LT(renamed, order.At("journal in place"));
      EXPECT_LT(order.At("journal in place"), first_rename);
      // The search starts at the last rename, because an earlier sync does not cover it. If the
      // journal went before the renames were on the disk, a power cut could leave half a set and
      // nothing to finish it with.
      EXPECT_LT(order.At("folder synced", last_rename), order.At("journal removed"));
    } else {
      // With a single file there is no set to complete; what matters is that its new name is
      // flushed after the rename.
      EXPECT_NE(order.At("folder synced", last_rename), SIZE_MAX);
    }
  }

  // Recovery flushes the folder before the journal goes.
  ASSERT_TRUE(testing::SaveGame(dir.path(), game).ok);
  struct StopAtJournal : CommitObserver {
    void Step(std::string_view step) override {
      // Throwing out of the observer breaks the commit off with the journal in place and the data
      // files not yet renamed, much as a crash at that point would.
      if (step == "journal renamed") throw 1;
    }
  } stop;
  try {
    (void)GameStore(dir.path(), {kCommitLockWait, &stop}).Commit([&](Transaction& t) {
      t.state() = next;
      return Decision::kWrite;
    });
  } catch (int) {
  }
  ASSERT_TRUE(fs::exists(dir.path() / kJournalFile));
  FlushOrder order;
  GameState seen;
  // The read finds the journal and finishes the set itself before it returns the game.
  ASSERT_TRUE(GameStore(dir.path(), {kCommitLockWait, &order}).Read(seen).ok);
  const std::size_t recovered = order.At("recovered player.dat");
  ASSERT_NE(recovered, SIZE_MAX);
  EXPECT_LT(order.At("folder synced", recovered), order.At("journal removed"));
  // Recovery goes forward: the folder holds the new game, although the commit that wrote it never
  // returned.
  EXPECT_EQ(testing::FolderBytes(dir.path()), testing::GameBytes(next));
}

}  // namespace
}  // namespace pewq
