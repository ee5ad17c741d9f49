// Finished visits' saves as files in the game folder: their bytes, a batch
// of them against the same saves committed one after another, a save that
// another program's commit applied, kills at every step of a batch and of
// its recovery, and what someone who can write the folder may plant there.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "state/codec.h"
#include "state/save_file.h"
#include "state/store.h"
#include "tests/support/files.h"
#include "tests/support/game_files.h"
#include "tests/support/kill_at_step.h"

namespace pewq {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using Names = std::vector<std::string>;
using testing::FolderBytes;
using testing::GameBytes;
using testing::LeavePendingSave;
using testing::LeftOvers;
using testing::ReadBytes;
using testing::SaveFiles;
using testing::TempDir;
using testing::WriteBytes;

Decision Nothing(Transaction&) { return Decision::kAbort; }

void WriteGame(const fs::path& dir, const GameState& game) {
  ASSERT_TRUE(testing::SaveGame(dir, game).ok);
}

// A random visit that at least recruited a member: its own slot changed,
// and a count that shows a save applied twice.
VisitSave RandomSave(const GameState& base, int playerNo, std::mt19937& rng) {
  VisitSave save;
  save.playerNo = playerNo;
  save.markPresent = rng() % 4 != 0;
  save.base = base;
  save.mine = testing::RandomVisit(base, playerNo, rng);
  int16_t& members = save.mine.roster.At(playerNo).members;
  members = static_cast<int16_t>(members + 1);
  return save;
}

// The files after saves applied one after another, from memory.
GameState Applied(GameState game, const std::vector<const VisitSave*>& saves) {
  for (const VisitSave* save : saves) (void)ApplySave(game, *save);
  return game;
}

// FNV-1a, 64 bits, written out here rather than taken from the code.
uint64_t Fnv(const Bytes& bytes) {
  uint64_t hash = 14695981039346656037ULL;
  for (uint8_t b : bytes) hash = (hash ^ b) * 1099511628211ULL;
  return hash;
}

TEST(SaveFileTest, LayoutByteForByte) {
  std::mt19937 rng(51);
  VisitSave save;
  save.playerNo = 7;
  save.markPresent = true;
  save.base = testing::RandomGame(rng);
  save.mine = testing::RandomGame(rng);
  const Bytes bytes = EncodeSave(save, 0x0102030405060708);

  Bytes expected = {'P', 'E', 'W', 'Q', 'S', 'A', 'V', 'E', 1, 0, 7, 0,
                    1,   0,   0,   0,   8,   7,   6,   5,   4, 3, 2, 1};
  for (const GameState* game : {&save.base, &save.mine}) {
    for (const Bytes& file : GameBytes(*game))
      expected.insert(expected.end(), file.begin(), file.end());
  }
  const uint64_t sum = Fnv(expected);
  for (int i = 0; i < 8; ++i) expected.push_back(static_cast<uint8_t>(sum >> (8 * i)));
  ASSERT_EQ(expected.size(), 78536u);
  ASSERT_EQ(kSaveFileSize, 78536u);
  EXPECT_EQ(bytes, expected);

  VisitSave back;
  int64_t made_at = 0;
  std::string why;
  ASSERT_TRUE(DecodeSave(bytes, back, made_at, why)) << why;
  EXPECT_EQ(back.playerNo, 7);
  EXPECT_TRUE(back.markPresent);
  EXPECT_EQ(made_at, 0x0102030405060708);
  EXPECT_EQ(GameBytes(back.base), GameBytes(save.base));
  EXPECT_EQ(GameBytes(back.mine), GameBytes(save.mine));

  const std::string header = "is damaged: its header does not read";
  const std::string checksum = "is damaged: its checksum does not match";
  const struct {
    std::size_t offset;
    uint8_t value;
    std::string why;
  } kDamage[] = {
      {0, 'X', "is not a save file of this game"},
      {8, 2, header},    // another version
      {10, 0, header},   // player 0
      {10, 51, header},  // player 51
      {12, 3, header},   // a flag nobody sets
      {15, 1, header},   // the reserved word
      {24 + kGameBytes + 100, 0xEE, checksum},
      {kSaveFileSize - 1, 0x00, checksum},
  };
  for (const auto& d : kDamage) {
    Bytes damaged = bytes;
    damaged[d.offset] = damaged[d.offset] == d.value ? static_cast<uint8_t>(d.value + 1) : d.value;
    EXPECT_FALSE(DecodeSave(damaged, back, made_at, why)) << d.offset;
    EXPECT_EQ(why, d.why) << d.offset;
  }

  for (const char* name : {"pewq-save.1.a", "pewq-save.4194304.Zq09AbCdEf"}) {
    EXPECT_TRUE(IsSaveName(name)) << name;
  }
  for (const char* name : {"pewq-save.", "pewq-save.x", "pewq-save.1", "pewq-save..a",
                           "pewq-save.1.a/b", "pewq-save.1.a.b", "pewq-save.12345678901.a",
                           "pewq-save.1.abcdefghijklmnopq", "pewq-lost.1.a"}) {
    EXPECT_FALSE(IsSaveName(name)) << name;
  }
}

TEST(SaveTest, ABatchGivesTheFilesOfTheSameSavesCommittedOneAfterAnother) {
  // Visits of three players, each read after a random number of the saves
  // before it (so the later ones merge onto others' work, and some find
  // their slot enrolled by someone else): left in the folder by doors
  // killed after writing them, then applied by one commit, against the same
  // saves each committed alone in that order (from memory as where the
  // folder takes no save file, or through their files, by turns).
  std::mt19937 rng(61);
  int lost = 0;
  for (int run = 0; run < 10; ++run) {
    TempDir batch, one_by_one;
    GameStore alone(one_by_one.path(),
                    {kCommitLockWait, nullptr, kUnattendedLockWait, run % 2 == 1});
    const GameState game = testing::RandomBase(rng);
    WriteGame(batch.path(), game);
    WriteGame(one_by_one.path(), game);
    std::vector<GameState> seen = {game};
    const int saves = 2 + static_cast<int>(rng() % 4);
    for (int i = 0; i < saves; ++i) {
      const int player = 1 + static_cast<int>(rng() % 3);
      const VisitSave save = RandomSave(seen[rng() % seen.size()], player, rng);
      SaveOutcome outcome;
      ASSERT_TRUE(alone.SaveVisit(save, outcome).ok);
      EXPECT_FALSE(outcome.byAnother);
      EXPECT_EQ(outcome.savesInCommit, 1);
      lost += outcome.ownSlotDropped ? 1 : 0;
      ASSERT_TRUE(LeavePendingSave(batch.path(), save));
      GameState now;
      ASSERT_TRUE(GameStore(one_by_one.path()).Read(now).ok);
      seen.push_back(now);
    }
    ASSERT_EQ(SaveFiles(batch.path()).size(), static_cast<std::size_t>(saves));
    CommitReport report;
    ASSERT_TRUE(GameStore(batch.path()).Commit(Nothing, &report).ok);
    EXPECT_EQ(report.savesApplied, saves);
    ASSERT_EQ(FolderBytes(batch.path()), FolderBytes(one_by_one.path())) << "run " << run;
    // The doors are gone: a save found lost leaves nothing behind either.
    EXPECT_EQ(SaveFiles(batch.path()), Names{});
    EXPECT_EQ(LeftOvers(batch.path()), Names{});
  }
  EXPECT_GT(lost, 0) << "no run had a save whose slot was taken meanwhile";
}

TEST(SaveTest, EveryCommitAppliesTheWaitingSavesFirstAndANewGameDiscardsThem) {
  TempDir dir;
  std::mt19937 rng(67);
  const GameState game = testing::RandomGame(rng);
  const VisitSave save = RandomSave(game, 4, rng);
  const GameState saved = Applied(game, {&save});
  WriteGame(dir.path(), game);
  ASSERT_TRUE(LeavePendingSave(dir.path(), save));
  GameStore store(dir.path());

  // A read shows the game as committed; the save is not yet.
  GameState state;
  ASSERT_TRUE(store.Read(state).ok);
  EXPECT_EQ(GameBytes(state), GameBytes(game));
  // A change sees it applied, and it is written even when the change
  // writes nothing of its own.
  CommitReport report;
  ASSERT_TRUE(store
                  .Commit(
                      [&](Transaction& t) {
                        EXPECT_EQ(GameBytes(t.state()), GameBytes(saved));
                        t.state().roster.At(9).street = 12;
                        return Decision::kAbort;
                      },
                      &report)
                  .ok);
  EXPECT_EQ(report.savesApplied, 1);
  EXPECT_TRUE(report.written);
  EXPECT_EQ(FolderBytes(dir.path()), GameBytes(saved));
  EXPECT_EQ(SaveFiles(dir.path()), Names{});

  // While a state file cannot be read the saves wait, whatever else is
  // written; a new game over it discards them.
  ASSERT_TRUE(LeavePendingSave(dir.path(), save));
  fs::resize_file(dir.path() / kBoardFile, 10);
  ASSERT_TRUE(store
                  .Commit(
                      [](Transaction& t) {
                        t.state().roster.At(2).street = 5;
                        return Decision::kWrite;
                      },
                      &report)
                  .ok);
  EXPECT_EQ(report.savesApplied, 0);
  EXPECT_EQ(SaveFiles(dir.path()).size(), 1u);
  GameState fresh;
  fresh.absence.purgeAfterDays = 44;
  ASSERT_TRUE(store
                  .Commit(
                      [&](Transaction& t) {
                        t.state() = fresh;
                        t.RewriteAll();
                        return Decision::kWrite;
                      },
                      &report)
                  .ok);
  EXPECT_EQ(report.savesApplied, 1);
  EXPECT_EQ(FolderBytes(dir.path()), GameBytes(fresh));
  EXPECT_EQ(SaveFiles(dir.path()), Names{});
}

TEST(SaveTest, ASaveWithFilesOfItsOwnGoesFromMemoryInOneSetWithThemAfterTheWaitingSaves) {
  // A visit that sent orders to the league: a save file cannot carry them,
  // so the save goes in a commit of its own, after the saves that wait, the
  // added file in the same set.
  TempDir dir;
  std::mt19937 rng(71);
  const GameState game = testing::RandomBase(rng);
  const VisitSave waiting = RandomSave(game, 1, rng);
  VisitSave mine = RandomSave(game, 2, rng);
  const Bytes box = {1, 2, 3};
  int calls = 0;
  mine.alsoInSet = [&](Transaction& t) {
    ++calls;
    t.AddFile(kLeagueBoxFile, box);
    return StateStatus::Ok();
  };
  WriteGame(dir.path(), game);
  ASSERT_TRUE(LeavePendingSave(dir.path(), waiting));
  GameStore store(dir.path());
  SaveOutcome outcome;
  ASSERT_TRUE(store.SaveVisit(mine, outcome).ok);
  EXPECT_FALSE(outcome.byAnother);
  EXPECT_FALSE(outcome.ownSlotDropped);
  EXPECT_EQ(outcome.savesInCommit, 2);
  EXPECT_EQ(calls, 1);
  const GameState both = Applied(game, {&waiting, &mine});
  EXPECT_EQ(FolderBytes(dir.path()), GameBytes(both));
  EXPECT_EQ(ReadBytes(dir.path() / kLeagueBoxFile), box);
  EXPECT_EQ(SaveFiles(dir.path()), Names{});
  EXPECT_EQ(LeftOvers(dir.path()), Names{});

  // An error there fails the save: nothing of the visit is written, and a
  // save waiting stays for the next commit.
  const VisitSave next = RandomSave(both, 3, rng);
  ASSERT_TRUE(LeavePendingSave(dir.path(), next));
  VisitSave failing = RandomSave(both, 2, rng);
  failing.alsoInSet = [](Transaction&) { return StateStatus::Failure(kLeagueBoxFile, "is full"); };
  EXPECT_FALSE(store.SaveVisit(failing, outcome).ok);
  EXPECT_EQ(FolderBytes(dir.path()), GameBytes(both));
  EXPECT_EQ(SaveFiles(dir.path()).size(), 1u);

  // A player no longer in the slot: the visit is lost, its files too.
  VisitSave gone = RandomSave(both, 4, rng);
  gone.base.roster.At(4).realName.Assign("SOMEONE GONE");
  gone.mine.roster.At(4).realName.Assign("SOMEONE GONE");
  calls = 0;
  gone.alsoInSet = mine.alsoInSet;
  fs::remove(dir.path() / kLeagueBoxFile);
  ASSERT_TRUE(store.SaveVisit(gone, outcome).ok);
  EXPECT_TRUE(outcome.ownSlotDropped);
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(fs::exists(dir.path() / kLeagueBoxFile));
  EXPECT_EQ(FolderBytes(dir.path()), GameBytes(Applied(both, {&next})));
}

// A door saving in a child process that stops once its save file is in the
// folder, until told to go on (or killed); then it says what became of it.
class WaitingDoor {
 public:
  WaitingDoor(const fs::path& dir, const VisitSave& save) {
    if (::pipe(stopped_) != 0 || ::pipe(go_) != 0 || ::pipe(told_) != 0) return;
    child_ = ::fork();
    if (child_ != 0) return;
    struct Pause : CommitObserver {
      int stopped, go;
      void Step(std::string_view step) override {
        if (step != "save published") return;
        char c = 's';
        (void)!::write(stopped, &c, 1);
        (void)!::read(go, &c, 1);
      }
    } pause;
    pause.stopped = stopped_[1];
    pause.go = go_[0];
    SaveOutcome outcome;
    const bool ok = GameStore(dir, {kCommitLockWait, &pause}).SaveVisit(save, outcome).ok;
    const char said[3] = {ok ? 'y' : 'n', outcome.byAnother ? 'a' : 's',
                          outcome.ownSlotDropped ? 'l' : 'k'};
    (void)!::write(told_[1], said, sizeof said);
    ::_exit(0);
  }
  ~WaitingDoor() {
    if (child_ > 0) {
      ::kill(child_, SIGKILL);
      ::waitpid(child_, nullptr, 0);
    }
    for (int* p : {stopped_, go_, told_}) {
      ::close(p[0]);
      ::close(p[1]);
    }
  }
  bool Stopped() {
    char c = 0;
    return child_ > 0 && ::read(stopped_[0], &c, 1) == 1;
  }
  void Release() {
    char c = 'g';
    (void)!::write(go_[1], &c, 1);
  }
  // "y" (saved) or "n", then "a" (applied by another) or "s", then "l"
  // (lost) or "k".
  std::string Told() {
    char said[3] = {};
    if (::read(told_[0], said, sizeof said) != 3) return "?";
    ::waitpid(child_, nullptr, 0);
    child_ = -1;
    return std::string(said, 3);
  }
  void Kill() {
    ::kill(child_, SIGKILL);
    ::waitpid(child_, nullptr, 0);
    child_ = -1;
  }

 private:
  pid_t child_ = -1;
  int stopped_[2] = {-1, -1}, go_[2] = {-1, -1}, told_[2] = {-1, -1};
};

TEST(SaveTest, ASaveAnotherProgramAppliedIsDoneAndItsDoorLearnsWhetherItWasLost) {
  std::mt19937 rng(71);
  const GameState game = testing::RandomGame(rng);
  GameState taken = game;  // the sysop gave slot 5 to someone else
  taken.roster.At(5) = FreshPlayerRecord(FreshSource::kPurge);
  taken.roster.At(5).realName = "SOMEBODY ELSE";
  const VisitSave save = RandomSave(game, 5, rng);
  enum class Door { kAfter, kWhileHeld, kKilled };  // goes on after that commit, during it, never
  const struct {
    const char* what;
    const GameState* before;  // the files when the save is written
    Door door;
    std::string told;
    GameState after;
  } kCases[] = {
      {"applied", &game, Door::kAfter, "yak", Applied(game, {&save})},
      {"applied while it waited", &game, Door::kWhileHeld, "yak", Applied(game, {&save})},
      {"lost", &taken, Door::kAfter, "yal", taken},
      {"lost while it waited", &taken, Door::kWhileHeld, "yal", taken},
      {"lost, its door gone", &taken, Door::kKilled, "", taken},
  };
  for (const auto& c : kCases) {
    TempDir dir;
    WriteGame(dir.path(), *c.before);
    WaitingDoor door(dir.path(), save);
    ASSERT_TRUE(door.Stopped()) << c.what;
    CommitReport report;
    ASSERT_TRUE(GameStore(dir.path())
                    .Commit(
                        [&](Transaction&) {
                          if (c.door == Door::kWhileHeld) {
                            door.Release();  // it finds the lock taken
                            std::this_thread::sleep_for(std::chrono::milliseconds(50));
                          }
                          return Decision::kAbort;
                        },
                        &report)
                    .ok)
        << c.what;
    EXPECT_EQ(report.savesApplied, 1) << c.what;
    EXPECT_EQ(FolderBytes(dir.path()), GameBytes(c.after)) << c.what;
    if (c.door == Door::kKilled) {
      door.Kill();
      ASSERT_EQ(SaveFiles(dir.path()).size(), 1u) << c.what;
      EXPECT_EQ(SaveFiles(dir.path())[0].rfind(kLostPrefix, 0), 0u) << c.what;
      ASSERT_TRUE(GameStore(dir.path()).Commit(Nothing).ok) << c.what;
    } else {
      if (c.door == Door::kAfter) door.Release();
      EXPECT_EQ(door.Told(), c.told) << c.what;
    }
    EXPECT_EQ(SaveFiles(dir.path()), Names{}) << c.what;
    EXPECT_EQ(FolderBytes(dir.path()), GameBytes(c.after)) << c.what;
  }
}

using testing::KillAtStep;
using testing::KilledInChild;

std::size_t IndexOf(const Names& steps, const std::string& step, std::size_t from = 0) {
  for (std::size_t i = from; i < steps.size(); ++i) {
    if (steps[i] == step) return i;
  }
  return SIZE_MAX;
}

TEST(SaveTest, ABatchKilledAtEveryStepLeavesOneGameAndAppliesEverySaveOnce) {
  // A save left by a dead door waits; a second door saves, applying both in
  // one set, and is killed at each step; then the next program recovers
  // and the one after applies what still waits. Every count the visits
  // changed would show a save applied twice.
  TempDir dir;
  std::mt19937 rng(73);
  const GameState old_game = testing::RandomGame(rng);
  const VisitSave waiting = RandomSave(old_game, 1, rng);
  const VisitSave mine = RandomSave(old_game, 2, rng);
  const GameState both = Applied(old_game, {&waiting, &mine});
  const GameState only_waiting = Applied(old_game, {&waiting});
  ASSERT_NE(GameBytes(both), GameBytes(old_game));

  auto prepare = [&] {
    WriteGame(dir.path(), old_game);
    ASSERT_TRUE(LeavePendingSave(dir.path(), waiting));
  };
  auto save = [&](CommitObserver* observer) {
    SaveOutcome outcome;
    return GameStore(dir.path(), {kCommitLockWait, observer}).SaveVisit(mine, outcome);
  };
  prepare();
  KillAtStep counter(-1);
  ASSERT_TRUE(save(&counter).ok);
  const Names steps = counter.steps;
  ASSERT_EQ(FolderBytes(dir.path()), GameBytes(both));
  // The saves go once the set is decided and are gone on the disk before
  // the journal goes.
  const std::size_t in_place = IndexOf(steps, "journal in place");
  const std::size_t removed = IndexOf(steps, "save removed");
  ASSERT_NE(removed, SIZE_MAX);
  EXPECT_EQ(IndexOf(steps, "save removed", removed + 1), removed + 1);
  EXPECT_LT(in_place, removed);
  EXPECT_LT(IndexOf(steps, "renamed player.dat"), removed);
  EXPECT_LT(removed + 1, IndexOf(steps, "folder synced", removed));
  EXPECT_LT(IndexOf(steps, "folder synced", removed), IndexOf(steps, "journal removed"));
  const std::size_t published = IndexOf(steps, "save published");
  const std::size_t first_new = IndexOf(steps, "journal renamed");
  ASSERT_LT(published, first_new);

  for (std::size_t k = 0; k < steps.size(); ++k) {
    const std::string at = "killed after " + steps[k];
    prepare();
    ASSERT_TRUE(KilledInChild([&] {
      KillAtStep killer(static_cast<int>(k));
      (void)save(&killer);
    })) << at;
    GameState seen;
    ASSERT_TRUE(GameStore(dir.path()).Read(seen).ok) << at;
    const auto files = FolderBytes(dir.path());
    ASSERT_TRUE(files == GameBytes(old_game) || files == GameBytes(both)) << "a mix: " << at;
    EXPECT_EQ(files == GameBytes(both), k >= first_new) << at;
    EXPECT_EQ(LeftOvers(dir.path()), Names{}) << at;
    // What still waits is applied by the next commit, and only that.
    ASSERT_TRUE(GameStore(dir.path()).Commit(Nothing).ok) << at;
    EXPECT_EQ(FolderBytes(dir.path()), GameBytes(k >= published ? both : only_waiting)) << at;
    EXPECT_EQ(SaveFiles(dir.path()), Names{}) << at;
  }

  // The set's journal in place, then its recovery killed at each step.
  auto stop_in_place = [&] {
    prepare();
    ASSERT_TRUE(KilledInChild([&] {
      KillAtStep killer(static_cast<int>(first_new));
      (void)save(&killer);
    }));
    ASSERT_TRUE(fs::exists(dir.path() / kJournalFile));
  };
  stop_in_place();
  KillAtStep recovery_counter(-1);
  GameState seen;
  ASSERT_TRUE(GameStore(dir.path(), {kCommitLockWait, &recovery_counter}).Read(seen).ok);
  const Names recovery = recovery_counter.steps;
  ASSERT_NE(IndexOf(recovery, "save removed"), SIZE_MAX);
  EXPECT_LT(IndexOf(recovery, "save removed"), IndexOf(recovery, "folder synced"));
  EXPECT_LT(IndexOf(recovery, "folder synced"), IndexOf(recovery, "journal removed"));
  for (std::size_t k = 0; k < recovery.size(); ++k) {
    const std::string at = "recovery killed after " + recovery[k];
    stop_in_place();
    ASSERT_TRUE(KilledInChild([&] {
      KillAtStep killer(static_cast<int>(k));
      (void)GameStore(dir.path(), {kCommitLockWait, &killer}).Read(seen);
    })) << at;
    ASSERT_TRUE(GameStore(dir.path()).Commit(Nothing).ok) << at;
    EXPECT_EQ(FolderBytes(dir.path()), GameBytes(both)) << at;
    EXPECT_EQ(SaveFiles(dir.path()), Names{}) << at;
    EXPECT_EQ(LeftOvers(dir.path()), Names{}) << at;
  }
}

TEST(SaveTest, AJournalRemovesOnlyTheSaveFileItApplied) {
  // A set's journal comes back (a power cut before its removal was on the
  // disk) naming a save file whose name now holds another save: that one
  // was never applied, so it stays, and the next commit applies it.
  TempDir dir;
  std::mt19937 rng(83);
  const GameState game = testing::RandomGame(rng);
  const VisitSave first = RandomSave(game, 6, rng);
  const VisitSave second = RandomSave(game, 7, rng);
  WriteGame(dir.path(), game);
  ASSERT_TRUE(LeavePendingSave(dir.path(), first));
  const std::string name = SaveFiles(dir.path()).at(0);
  struct KeepJournal : CommitObserver {
    fs::path dir;
    Bytes journal;
    void Step(std::string_view step) override {
      if (step == "journal renamed") journal = ReadBytes(dir / kJournalFile);
    }
  } keep;
  keep.dir = dir.path();
  const Bytes first_bytes = ReadBytes(dir.path() / name);
  ASSERT_TRUE(GameStore(dir.path(), {kCommitLockWait, &keep}).Commit(Nothing).ok);
  const auto files = FolderBytes(dir.path());
  ASSERT_EQ(files, GameBytes(Applied(game, {&first})));
  // The journal, byte for byte: each new file's temporary name (random),
  // size and checksum, then the save file and the checksum of its bytes.
  const std::string journal(keep.journal.begin(), keep.journal.end());
  auto hex = [](uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return std::string(text);
  };
  std::string expected = "pewquest journal 3\n";
  const char* kNames[] = {kAbsenceFile, kBoardFile, kPlayerFile, kStandingFile};
  for (std::size_t i = 0; i < 4; ++i) {
    if (files[i] == GameBytes(game)[i]) continue;
    const std::string head = std::string("rename pewq-tmp.") + kNames[i] + ".";
    const std::size_t at = journal.find(head);
    ASSERT_NE(at, std::string::npos) << journal;
    const std::string temp = journal.substr(at + 7, journal.find(' ', at + 7) - at - 7);
    expected += "rename " + temp + " " + kNames[i] + " " + std::to_string(files[i].size()) + " " +
                hex(Fnv(files[i])) + "\n";
  }
  expected += "save " + name + " " + hex(Fnv(first_bytes)) + " remove\nend\n";
  EXPECT_EQ(journal, expected);

  WriteBytes(dir.path() / name, EncodeSave(second, 5));
  WriteBytes(dir.path() / kJournalFile, keep.journal);
  GameState seen;
  ASSERT_TRUE(GameStore(dir.path()).Read(seen).ok);
  EXPECT_EQ(FolderBytes(dir.path()), files);
  EXPECT_EQ(SaveFiles(dir.path()), Names{name});
  EXPECT_EQ(LeftOvers(dir.path()), Names{});
  ASSERT_TRUE(GameStore(dir.path()).Commit(Nothing).ok);
  EXPECT_EQ(FolderBytes(dir.path()), GameBytes(Applied(game, {&first, &second})));
  EXPECT_EQ(SaveFiles(dir.path()), Names{});
}

// Everything in a folder: each entry's kind and, for a file, its size.
std::map<std::string, std::string> Kinds(const fs::path& dir) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const auto status = fs::symlink_status(entry.path());
    std::string kind = fs::is_symlink(status)     ? "link"
                       : fs::is_directory(status) ? "folder"
                       : fs::is_fifo(status)      ? "fifo"
                                                  : "file " + std::to_string(fs::file_size(entry));
    entries[entry.path().filename().string()] = kind;
  }
  return entries;
}

TEST(SaveFileAttackTest, PlantedSaveFilesAreRefusedByNameAndSetAside) {
  std::mt19937 rng(79);
  const GameState game = testing::RandomGame(rng);
  const VisitSave genuine = RandomSave(game, 3, rng);
  const VisitSave planted = RandomSave(game, 8, rng);
  const Bytes planted_bytes = EncodeSave(planted, 1);
  auto with = [&](std::size_t offset, uint8_t value) {
    Bytes b = planted_bytes;
    b[offset] = value;
    return b;
  };
  enum class Kind { kFile, kLink, kFifo, kFolder };
  const struct {
    const char* name;
    Kind kind;
    Bytes bytes;          // the file's, or the secret's a link points at
    const char* message;  // after the name; nullptr: left alone, unreported
    const char* aside;    // where it is afterwards
  } kCases[] = {
      {"pewq-save.1.link", Kind::kLink, planted_bytes,
       "is a symbolic link; refused and set aside as pewq-bad.1.link", "pewq-bad.1.link"},
      {"pewq-save.1.fifo",
       Kind::kFifo,
       {},
       "is a FIFO, not a regular file; refused and set aside as pewq-bad.1.fifo",
       "pewq-bad.1.fifo"},
      {"pewq-save.1.dir",
       Kind::kFolder,
       {},
       "is a folder, not a regular file; refused and set aside as pewq-bad.1.dir",
       "pewq-bad.1.dir"},
      {"pewq-save.1.short", Kind::kFile, Bytes(planted_bytes.begin(), planted_bytes.end() - 1),
       "is too short: 78535 bytes, needs 78536; refused and set aside as pewq-bad.1.short",
       "pewq-bad.1.short"},
      {"pewq-save.1.long", Kind::kFile, Bytes(kSaveFileSize + 1, 'L'),
       "is too long: 78537 bytes, needs 78536; refused and set aside as pewq-bad.1.long",
       "pewq-bad.1.long"},
      {"pewq-save.1.magic", Kind::kFile, with(0, 'X'),
       "is not a save file of this game; refused and set aside as pewq-bad.1.magic",
       "pewq-bad.1.magic"},
      {"pewq-save.1.head", Kind::kFile, with(10, 51),
       "is damaged: its header does not read; refused and set aside as pewq-bad.1.head",
       "pewq-bad.1.head"},
      {"pewq-save.1.torn", Kind::kFile, with(5000, static_cast<uint8_t>(planted_bytes[5000] ^ 1)),
       "is damaged: its checksum does not match; refused and set aside as pewq-bad.1.torn",
       "pewq-bad.1.torn"},
      {"pewq-save.other", Kind::kFile, planted_bytes,
       "is not named as a save file is; refused and set aside as pewq-bad.other", "pewq-bad.other"},
      {"pewq-lost.1.fifo", Kind::kFifo, {}, nullptr, "pewq-lost.1.fifo"},
      {"pewq-lost.1.link", Kind::kLink, planted_bytes, nullptr, "pewq-lost.1.link"},
  };
  for (const auto& c : kCases) {
    TempDir dir, outside;
    WriteGame(dir.path(), game);
    ASSERT_TRUE(LeavePendingSave(dir.path(), genuine)) << c.name;
    const fs::path at = dir.path() / c.name;
    const fs::path secret = outside.path() / "secret";
    switch (c.kind) {
      case Kind::kFile:
        WriteBytes(at, c.bytes);
        break;
      case Kind::kLink:
        WriteBytes(secret, c.bytes);
        ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
        fs::create_symlink(secret, at);
        break;
      case Kind::kFifo:
        ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0);
        break;
      case Kind::kFolder:
        fs::create_directory(at);
        break;
    }
    auto expected_kinds = Kinds(dir.path());
    const std::string kind = expected_kinds[c.name];
    expected_kinds.erase(c.name);
    for (const std::string& save : SaveFiles(dir.path())) {
      if (save != c.name) expected_kinds.erase(save);  // the genuine save goes
    }
    expected_kinds[c.aside] = kind;

    CommitReport report;
    ASSERT_TRUE(GameStore(dir.path()).Commit(Nothing, &report).ok) << c.name;
    EXPECT_EQ(report.refusedSaves,
              c.message == nullptr ? Names{} : Names{std::string(c.name) + " " + c.message})
        << c.name;
    EXPECT_EQ(report.savesApplied, 1) << c.name;
    EXPECT_EQ(FolderBytes(dir.path()), GameBytes(Applied(game, {&genuine}))) << c.name;
    EXPECT_EQ(Kinds(dir.path()), expected_kinds) << c.name;
    if (c.kind == Kind::kLink) {
      EXPECT_EQ(ReadBytes(secret), c.bytes) << c.name;
    }
    // Set aside, it is not read again.
    ASSERT_TRUE(GameStore(dir.path()).Commit(Nothing, &report).ok) << c.name;
    EXPECT_EQ(report.refusedSaves, Names{}) << c.name;
    EXPECT_EQ(Kinds(dir.path()), expected_kinds) << c.name;
  }

  // Where the name to set it aside under is taken, it stays and is named
  // again by every commit; it is never applied.
  TempDir dir;
  WriteGame(dir.path(), game);
  WriteBytes(dir.path() / "pewq-save.2.twice", with(0, 'X'));
  WriteBytes(dir.path() / "pewq-bad.2.twice", {});
  for (int commit = 0; commit < 2; ++commit) {
    CommitReport report;
    ASSERT_TRUE(GameStore(dir.path()).Commit(Nothing, &report).ok);
    EXPECT_EQ(report.refusedSaves,
              Names{"pewq-save.2.twice is not a save file of this game; refused and left where it"
                    " is (pewq-bad.2.twice: File exists)"});
  }
  EXPECT_EQ(FolderBytes(dir.path()), GameBytes(game));
}

}  // namespace
}  // namespace pewq
