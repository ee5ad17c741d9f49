#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "game/game.h"
#include "state/state_files.h"
#include "tests/support/harness.h"

namespace pewq {
namespace {

using testing::Contains;
using testing::Count;
using testing::GameHarness;
using testing::kCls;
using testing::kRed;
using testing::kYellow;

std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The folder's files but the lock and the visits' presences.
std::map<std::string, std::string> Snapshot(const std::filesystem::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name != kLockFile && name.rfind(kPresencePrefix, 0) != 0) {
      files[name] = ReadBytes(entry.path());
    }
  }
  return files;
}

// A caller named first/last in front of a game whose files hold what the
// test set up in memory.
void Prepare(GameHarness& h, const std::string& first = "TEST",
             const std::string& last = "PLAYER") {
  h.door.Caller().userFirstName = first;
  h.door.Caller().userLastName = last;
  h.door.Config().bbsName = "The Pulpit BBS";
  h.SaveToFolder();
}

// Keys of a plain visit: title, no instructions, [handle], messages, quit,
// closing screen.
std::string VisitKeys(const std::string& handleLines = "") { return " n" + handleLines + " x "; }

std::string Goodbye() {
  return kCls + kYellow + "\r\n\r\n\r\nReturning you to " + kRed + "The Pulpit BBS" + kCls;
}

TEST(CallerName, JoinsWithOneSpaceAndPadsToThirty) {
  struct Case {
    std::string first, last, name;
  } cases[] = {
      {"JOHN", "SMITH", "JOHN SMITH" + std::string(20, ' ')},
      // Too short to reach 30 characters: all 25 spaces, 29 in all.
      {"AB", "C", "AB C" + std::string(25, ' ')},
      {"", "", " " + std::string(25, ' ')},
      {std::string(20, 'F'), std::string(20, 'L'),
       std::string(20, 'F') + " " + std::string(9, 'L')},
  };
  for (const Case& c : cases) {
    DoorCaller caller;
    caller.userFirstName = c.first;
    caller.userLastName = c.last;
    EXPECT_EQ(CallerName(caller).str(), c.name) << c.first << "/" << c.last;
  }
}

TEST(FindPlayerByName, MatchesExactlyAndFirstSlotWins) {
  GameHarness h;
  h.P(1).realName = Name30("AB C" + std::string(26, ' '));  // 30 characters
  h.P(2).realName = Name30("ab c" + std::string(25, ' '));
  h.P(3).realName = Name30("AB C" + std::string(25, ' '));  // 29, as built
  h.P(4).realName = Name30("AB C" + std::string(25, ' '));
  DoorCaller caller;
  caller.userFirstName = "AB";
  caller.userLastName = "C";
  EXPECT_EQ(FindPlayerByName(h.game, CallerName(caller)), 3);
  caller.userLastName = "D";
  EXPECT_EQ(FindPlayerByName(h.game, CallerName(caller)), 0);
}

TEST(RunDoor, NewCallerIsEnrolledAndTheVisitIsSaved) {
  GameHarness h;
  Prepare(h, "NEW", "CALLER");
  const std::string longHandle = "Brother Lovejoy of the Seventh Heaven";
  h.link->Type(VisitKeys("\r" + longHandle + "\r"));

  EXPECT_EQ(h.RunUntilEnd([&] { RunDoor(h.game); }), DoorEndReason::kClosed);

  const std::string& sent = h.link->Sent();
  // An empty handle is asked for again, in the banner's colour.
  EXPECT_TRUE(Contains(sent, "Please enter a handle > \r\nPlease enter a handle > " + longHandle));
  EXPECT_EQ(sent.substr(sent.size() - Goodbye().size()), Goodbye());
  EXPECT_EQ(h.clock.pauses, (std::vector<int>{3000, 2000}));

  // Slot 2 on disk: realName, handle cut to 30, and the fresh slot's values.
  const std::string roster = ReadBytes(h.dir / kPlayerFile);
  ASSERT_EQ(roster.size(), kRosterSize);
  const std::string record = roster.substr(kPlayerRecordSize, kPlayerRecordSize);
  EXPECT_EQ(record.substr(0, 31),
            "\x1e"
            "NEW CALLER" +
                std::string(20, ' '));
  EXPECT_EQ(record.substr(31, 31), "\x1e" + longHandle.substr(0, 30));
  EXPECT_EQ(record.substr(64, 2), std::string("\x01\x00", 2));            // street 1
  EXPECT_EQ(record.substr(80, 6), std::string("\x8b\0\0\0\x80\x3b", 6));  // cash 1500
  EXPECT_EQ(record.substr(149, 2), std::string("\xe8\x03", 2));           // 1000 minutes
}

TEST(EnrolPlayer, AHandleThatShowsNothingIsAskedForAgainLikeAnEmptyOne) {
  // Thirty spaces are the empty slot's name: such a player would vanish
  // from every list of rivals and from the bulletin. So would one of
  // no-break spaces (0xFF, what a UTF-8 caller's U+00A0 becomes), or one
  // whose thirty characters kept are all spaces.
  for (Edition edition : {Edition::kGeneral, Edition::kAdult}) {
    GameHarness h(edition);
    h.door.Caller().utf8Caller = true;
    h.door.SetLink(h.door.TakeLink());  // as DoorOpen wraps it
    h.link->Type("\r \r" + std::string(30, ' ') + "\r\xC2\xA0 \xC2\xA0\r" + std::string(30, ' ') +
                 "Rev\r Rev \r");
    int slot = 0;
    h.Run([&] { slot = EnrolPlayer(h.game, Name30("NEW CALLER")); });
    EXPECT_EQ(slot, 2);
    EXPECT_EQ(h.P(2).handle.str(), " Rev ");
    EXPECT_EQ(Count(h.link->Sent(), edition == Edition::kAdult ? "Please enter a handle: "
                                                               : "Please enter a handle > "),
              6);
  }
}

TEST(RunDoor, AdultEditionAsksForTheHandleItsOwnWay) {
  GameHarness h(Edition::kAdult);
  Prepare(h, "NEW", "CALLER");
  h.link->Type(VisitKeys("Deacon\r"));
  EXPECT_EQ(h.RunUntilEnd([&] { RunDoor(h.game); }), DoorEndReason::kClosed);
  EXPECT_TRUE(Contains(h.link->Sent(), "Please enter a handle: Deacon"));
  EXPECT_EQ(h.P(2).handle.str(), "Deacon");
}

TEST(RunDoor, NewCallerTakesTheLowestFreedSlot) {
  GameHarness h;
  for (int k = 2; k <= 5; ++k) h.P(k).realName = Name30("PLAYER " + std::to_string(k));
  h.P(3) = FreshPlayerRecord(FreshSource::kPurge);
  Prepare(h, "NEW", "CALLER");
  h.link->Type(VisitKeys("Newcomer\r"));
  EXPECT_EQ(h.RunUntilEnd([&] { RunDoor(h.game); }), DoorEndReason::kClosed);
  EXPECT_EQ(h.P(3).handle.str(), "Newcomer");
  EXPECT_EQ(h.P(3).street, 1);
  EXPECT_EQ(Cash(h.P(3)), 1500);
}

TEST(RunDoor, TheFiftyFirstCallerIsTurnedAwayWithNothingSaved) {
  for (Edition edition : {Edition::kGeneral, Edition::kAdult}) {
    GameHarness h(edition);
    for (int k = 1; k <= kMaxPlayers; ++k) h.P(k).realName = Name30("PLAYER " + std::to_string(k));
    Prepare(h, "LATE", "COMER");
    const auto before = Snapshot(h.dir);
    h.link->Type(edition == Edition::kAdult ? " nk" : " n");

    EXPECT_EQ(h.RunUntilEnd([&] { RunDoor(h.game); }), DoorEndReason::kClosed);

    const std::string& sent = h.link->Sent();
    if (edition == Edition::kGeneral) {
      EXPECT_TRUE(Contains(sent, "Sorry the game is full please try later\r\n" + Goodbye()));
      EXPECT_EQ(h.clock.pauses, (std::vector<int>{3000, 2000, 2000, 2000}));
    } else {
      EXPECT_TRUE(Contains(sent,
                           "sorry the game is full please try later\r\n"
                           "Press any key to return to BBS\r\n" +
                               Goodbye()));
      EXPECT_EQ(h.clock.pauses, (std::vector<int>{3000, 2000, 2000}));
    }
    EXPECT_FALSE(Contains(sent, "handle"));
    EXPECT_EQ(Snapshot(h.dir), before);
  }
}

TEST(RunDoor, AHangUpInTheTitlePauseEndsTheVisitThereWithNothingSaved) {
  GameHarness h;
  Prepare(h, "NEW", "CALLER");
  const auto before = Snapshot(h.dir);
  h.link->Type(VisitKeys("Deacon\r"));
  h.clock.onWait = [&](int timeout) {
    if (timeout == 3000) h.link->HangUp();
    return timeout == 3000;
  };

  EXPECT_EQ(h.RunUntilEnd([&] { RunDoor(h.game); }), DoorEndReason::kCarrierLost);

  EXPECT_EQ(h.clock.pauses, std::vector<int>{3000});
  EXPECT_EQ(h.clock.steady, 0);  // none of the pause waited out
  EXPECT_FALSE(Contains(h.link->Sent(), "handle"));
  EXPECT_EQ(Snapshot(h.dir), before);
}

TEST(RunDoor, NoTimeLeftShowsTheClosingScreenAndKeepsTheMessages) {
  GameHarness h;
  h.P().dailyTime = 4;
  h.P().churchStreet = 99;
  h.game.state.board.slots[0].recipient = 1;
  h.game.state.board.slots[0].text = ShortString<kMessageLength>("waiting for you");
  Prepare(h);
  const auto before = Snapshot(h.dir);
  h.link->Type(" n ");

  EXPECT_EQ(h.RunUntilEnd([&] { RunDoor(h.game); }), DoorEndReason::kClosed);

  const std::string& sent = h.link->Sent();
  EXPECT_TRUE(Contains(sent, kCls + kCls + kRed + "Your time is up for today."));
  EXPECT_FALSE(Contains(sent, "waiting for you"));
  EXPECT_FALSE(Contains(sent, "GOD"));
  EXPECT_EQ(Snapshot(h.dir), before);
}

TEST(RunDoor, AfterAWinEveryCallerSeesOnlyTheWinnerNotice) {
  GameHarness h;
  h.P(2).realName = Name30("WINNER");
  h.P(2).handle = Name30("Saint Elmo");
  h.game.state.standing.entries[1].winMark = kWinMark;
  h.game.state.board.slots[0].recipient = 1;
  Prepare(h);
  const auto before = Snapshot(h.dir);
  h.link->Type(" n ");

  EXPECT_EQ(h.RunUntilEnd([&] { RunDoor(h.game); }), DoorEndReason::kClosed);

  const std::string& sent = h.link->Sent();
  EXPECT_TRUE(Contains(sent, "Congratulations to  Reverend Saint Elmo\r\n"));
  EXPECT_FALSE(Contains(sent, "remaining..."));
  EXPECT_EQ(Snapshot(h.dir), before);
}

TEST(RunDoor, GodComesOnlyToTheNinetyNinthStreetBeforeTheMenuAndTheNewsIsSaved) {
  for (int16_t churchStreet : {98, 99}) {
    GameHarness h;
    h.P().churchStreet = churchStreet;
    h.P().members = 10;
    h.P(2).realName = Name30("RIVAL");
    h.P(2).churchStreet = 6;
    Prepare(h);
    h.link->Type(churchStreet == 99 ? " n  x " : " n x ");
    EXPECT_EQ(h.RunUntilEnd([&] { RunDoor(h.game); }), DoorEndReason::kClosed);
    const std::string& sent = h.link->Sent();
    const auto god = sent.find("THIS IS GOD!");
    EXPECT_EQ(god != std::string::npos, churchStreet == 99);
    EXPECT_LT(sent.find("All messages have been seen."), sent.find("remaining..."));
    if (god != std::string::npos) {
      EXPECT_LT(god, sent.find("remaining..."));
    }
    // The rival reads of it at the next login: slot 1 of msg.dat on disk.
    const std::string slot = ReadBytes(h.dir / kBoardFile).substr(0, kMessageRecordSize);
    if (churchStreet == 99) {
      EXPECT_EQ(slot.substr(0, 24), std::string("\x02\x00\x15", 3) + "Tester talked to God.");
    } else {
      EXPECT_EQ(slot.substr(0, 2), std::string(2, '\0'));
    }
  }
}

TEST(RunDoor, AWinSkipsTheStreetAndSavesTheMark) {
  GameHarness h;
  PlayerRecord& p = h.P();
  p.churchStreet = 99;
  p.choir = 99;
  p.bestItem = 10;
  SetCash(p, 2000000);
  Prepare(h);
  h.link->Type(" n   ");

  EXPECT_EQ(h.RunUntilEnd([&] { RunDoor(h.game); }), DoorEndReason::kClosed);

  EXPECT_TRUE(Contains(h.link->Sent(), "YOU'VE WON THE GAME!"));
  EXPECT_FALSE(Contains(h.link->Sent(), "remaining..."));
  const std::string standing = ReadBytes(h.dir / kStandingFile);
  ASSERT_EQ(standing.size(), kStandingSize);
  EXPECT_EQ(standing.substr(0, 4), std::string("\x45\0\0\0", 4));
  EXPECT_EQ(standing.substr(4), std::string(kStandingSize - 4, '\0'));
}

TEST(RunDoor, ReadMessagesAreFreedOnDiskOnlyByTheSave) {
  GameHarness h;
  h.game.state.board.slots[6].recipient = 1;
  h.game.state.board.slots[6].text = ShortString<kMessageLength>("hello");
  Prepare(h);
  h.link->Type(" n  x ");
  EXPECT_EQ(h.RunUntilEnd([&] { RunDoor(h.game); }), DoorEndReason::kClosed);
  EXPECT_EQ(ReadBytes(h.dir / kBoardFile).substr(6 * kMessageRecordSize, 2), std::string(2, '\0'));

  // The caller hangs up in the street menu: the line is there next time.
  GameHarness again;
  again.game.state.board.slots[6].recipient = 1;
  Prepare(again);
  const auto before = Snapshot(again.dir);
  again.link->Type(" n  ");
  EXPECT_EQ(again.RunUntilEnd([&] { RunDoor(again.game); }), DoorEndReason::kCarrierLost);
  EXPECT_EQ(Snapshot(again.dir), before);
}

// The BBS's time limit reached in the street: the caller is warned at 5 and
// 1 minutes left, and at the limit the visit ends as quitting ends it, with
// the same closing screens, and is saved. (A hang-up still saves nothing:
// ReadMessagesAreFreedOnDiskOnlyByTheSave.)
TEST(RunDoor, TheTimeLimitClosesTheVisitAsQuittingDoesAndSavesIt) {
  auto closing = [](const std::string& sent) {
    return sent.substr(sent.find("Your time is up for today."));
  };
  GameHarness quits;
  Prepare(quits);
  quits.link->Type(" n c3\rx ");
  EXPECT_EQ(quits.RunUntilEnd([&] { RunDoor(quits.game); }), DoorEndReason::kClosed);

  GameHarness h;
  Prepare(h);
  h.door.Caller().timeLimit = 10;
  h.link->Type(" n c3\r");  // then the caller sits in the street menu
  EXPECT_EQ(h.RunUntilEnd([&] { RunDoor(h.game); }), DoorEndReason::kTimeLimit);

  const std::string& sent = h.link->Sent();
  const std::size_t five = sent.find("(*** 5 minutes left of your time on the BBS ***)");
  const std::size_t one = sent.find("(*** 1 minute left: then your game is saved");
  const std::size_t limit = sent.find("(*** Time limit exceeded ***)\r\n\r\n");
  ASSERT_NE(limit, std::string::npos);
  EXPECT_LT(five, one);
  EXPECT_LT(one, limit);
  EXPECT_LT(sent.rfind("Quit Game"), five);
  EXPECT_EQ(closing(sent), closing(quits.link->Sent()));
  // The closing screen's key wait lasted its grace; nobody pressed a key.
  EXPECT_EQ(h.clock.pauses, (std::vector<int>{3000, 10'000, 2000}));

  // Saved as the quitting visit saved it: street 3, five minutes spent.
  const std::string roster = ReadBytes(h.dir / kPlayerFile);
  EXPECT_EQ(roster.substr(0, kPlayerRecordSize),
            ReadBytes(quits.dir / kPlayerFile).substr(0, kPlayerRecordSize));
  EXPECT_EQ(roster.substr(64, 2), std::string("\x03\x00", 2));
}

// Another visit under way, as its presence shows it to this one.
std::unique_ptr<Presence> OtherVisit(const std::filesystem::path& dir, int slot,
                                     const std::string& name) {
  VisitInfo info;
  info.node = 2;
  info.slot = slot;
  info.realName = Name30(name + std::string(30, ' '));
  std::unique_ptr<Presence> presence;
  EXPECT_TRUE(GameStore(dir).EnterVisit(info, presence).ok);
  return presence;
}

TEST(RunDoor, OthersPlayingTurnNobodyAwayAndKeepTheSlotsTheyHold) {
  const struct {
    const char* what;
    int otherSlot;
    const char* otherName;
    int enrolsInto;
  } kCases[] = {
      {"the player of slot 1 plays", 1, "TEST PLAYER", 2},
      {"another new caller holds slot 2", 2, "OTHER NEWCOMER", 3},
      // One caller on two nodes is one player.
      {"the same new caller on another node", 2, "NEW CALLER", 2},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    GameHarness h;
    Prepare(h, "NEW", "CALLER");
    const auto other = OtherVisit(h.dir, c.otherSlot, c.otherName);
    h.link->Type(VisitKeys("Newbie\r"));

    EXPECT_EQ(h.RunUntilEnd([&] { RunDoor(h.game); }), DoorEndReason::kClosed);

    EXPECT_TRUE(Contains(h.link->Sent(), "Please enter a handle > Newbie"));
    GameState files;
    ASSERT_TRUE(GameStore(h.dir).Read(files).ok);
    for (int k = 2; k <= 3; ++k) {
      EXPECT_EQ(files.roster.At(k).handle.str(),
                k == c.enrolsInto ? "Newbie" : std::string(30, ' '))
          << k;
    }
    // This visit's presence went with it; the other one's is there.
    ASSERT_EQ(GameStore(h.dir).Visits().size(), 1u);
    EXPECT_EQ(GameStore(h.dir).Visits()[0].file, other->file());
  }
}

// Commits the folder as another program would the moment the door's save
// file is in it, before the door takes the lock: that commit applies it.
class AnotherCommitsFirst : public CommitObserver {
 public:
  explicit AnotherCommitsFirst(std::filesystem::path dir) : dir_(std::move(dir)) {}
  void Step(std::string_view step) override {
    if (step != "save published") return;
    CommitReport report;
    EXPECT_TRUE(GameStore(dir_).Commit([](Transaction&) { return Decision::kAbort; }, &report).ok);
    EXPECT_EQ(report.savesApplied, 1);
  }

 private:
  std::filesystem::path dir_;
};

TEST(RunDoor, AVisitSavedByAnotherProgramsCommitEndsAsOneSavedByItsOwn) {
  std::string sent[2];
  std::map<std::string, std::string> before, files[2];
  for (const bool by_another : {false, true}) {
    GameHarness h;
    Prepare(h);
    before = Snapshot(h.dir);
    AnotherCommitsFirst another(h.dir);
    if (by_another) h.game.store = GameStore(h.dir, {kCommitLockWait, &another});
    h.link->Type(" n c5\r x ");
    EXPECT_EQ(h.RunUntilEnd([&] { RunDoor(h.game); }), DoorEndReason::kClosed);
    sent[by_another] = h.link->Sent();
    files[by_another] = Snapshot(h.dir);
  }
  EXPECT_TRUE(Contains(sent[0], "to return to BBS.....\r\n" + Goodbye()));
  EXPECT_EQ(sent[1], sent[0]);
  EXPECT_EQ(files[1], files[0]);
  EXPECT_NE(files[0].at(kPlayerFile), before.at(kPlayerFile));  // the move was saved
}

TEST(RunDoor, APlayerTakenOffTheRosterWhilePlayingIsToldAndNothingIsSaved) {
  // Whether the door's own commit finds the player gone or another
  // program's commit did (and left the save under the lost name for it).
  for (const bool by_another : {false, true}) {
    GameHarness h;
    h.P(2).realName = Name30("RIVAL");
    h.P(2).handle = Name30("Rival");
    Prepare(h);
    AnotherCommitsFirst another(h.dir);
    if (by_another) h.game.store = GameStore(h.dir, {kCommitLockWait, &another});
    std::map<std::string, std::string> removed;
    // The sysop's editor gives slot 1 to someone else while the caller is in
    // the street.
    h.link->RunAfter("Quit Game", [&] {
      ASSERT_TRUE(GameStore(h.dir)
                      .Commit([](Transaction& t) {
                        PlayerRecord& p = t.state().roster.At(1);
                        p = FreshPlayerRecord(FreshSource::kPurge);
                        p.realName = Name30("SOMEBODY ELSE" + std::string(17, ' '));
                        p.handle = Name30("Else");
                        return Decision::kWrite;
                      })
                      .ok);
      removed = Snapshot(h.dir);
    });
    // Moves, and spies on the rival: neither reaches the files.
    h.link->Type(" n c5\rg2\r x  ");

    EXPECT_EQ(h.RunUntilEnd([&] { RunDoor(h.game); }), DoorEndReason::kClosed);

    const std::string& sent = h.link->Sent();
    EXPECT_TRUE(Contains(sent, "to return to BBS.....\r\n" + kCls + kRed +
                                   "While you played, your evangelist was taken off the roster\r\n"
                                   "(the sysop removed it or started the game over), so nothing\r\n"
                                   "of this visit could be saved.\r\n\r\n" +
                                   kYellow + "Press any key to return to BBS\r\n" + Goodbye()))
        << by_another;
    EXPECT_TRUE(Contains(h.local.Text(), "holds another player now")) << by_another;
    ASSERT_FALSE(removed.empty());
    EXPECT_EQ(Snapshot(h.dir), removed) << by_another;
  }
}

TEST(RunDoor, AMissingOrShortStateFileEndsTheRunAndSaysWhich) {
  struct Case {
    const char* file;
    bool remove;  // else cut short
  } cases[] = {{kPlayerFile, true},
               {kAbsenceFile, false},
               {kStandingFile, true},
               {kBoardFile, true},
               {kBoardFile, false}};
  for (const Case& c : cases) {
    GameHarness h;
    Prepare(h);
    if (c.remove) {
      std::filesystem::remove(h.dir / c.file);
    } else {
      std::filesystem::resize_file(h.dir / c.file, 10);
    }
    const auto before = Snapshot(h.dir);

    EXPECT_EQ(h.RunUntilEnd([&] { RunDoor(h.game); }), DoorEndReason::kFatal) << c.file;

    const std::string& sent = h.link->Sent();
    EXPECT_TRUE(Contains(sent, "The game cannot start: " + std::string(c.file))) << c.file;
    EXPECT_TRUE(Contains(sent, "Please inform the sysop.")) << c.file;
    EXPECT_TRUE(Contains(h.local.Text(), std::string(c.file))) << c.file;
    EXPECT_FALSE(Contains(sent, "Press any key to continue")) << c.file;
    EXPECT_EQ(Snapshot(h.dir), before) << c.file;
  }
}

TEST(RunDoor, AStateFileFailureReachesTheSysopWithItsExitCodeAlsoAfterAHangUp) {
  // The detail goes to standard error and LOGFILE (RunDoorProgram); a
  // caller who hangs up during the pause changes neither it nor the code.
  for (const bool hang_up : {false, true}) {
    GameHarness h;
    Prepare(h);
    std::filesystem::remove(h.dir / kPlayerFile);
    if (hang_up) h.link->HangUp();
    DoorEnded ended{};
    try {
      RunDoor(h.game);
      ADD_FAILURE() << "the run went on";
    } catch (const DoorEnded& e) {
      ended = e;
    }
    EXPECT_EQ(ended.reason, DoorEndReason::kFatal) << hang_up;
    EXPECT_EQ(ended.exitCode, ENOENT) << hang_up;
    EXPECT_EQ(ended.detail, "The game cannot start: player.dat is missing") << hang_up;
  }
}

TEST(RunDoor, TitleCreditsAndBannerPerEdition) {
  for (Edition edition : {Edition::kGeneral, Edition::kAdult}) {
    GameHarness h(edition);
    Prepare(h);
    h.link->Type(" qN x ");
    EXPECT_EQ(h.RunUntilEnd([&] { RunDoor(h.game); }), DoorEndReason::kClosed);
    const std::string& sent = h.link->Sent();
    // The title file is named as the sysop installs it; the credits follow
    // in colour 12 at their places, then the key prompt in colour 14.
    std::size_t at = 0;
    for (const std::string& part :
         {std::string("File pqintro.ans missing - please inform sysop\r\n") + kRed + "\x1b[19;26f",
          std::string("\x1b[20;23f"), std::string("\x1b[21;33f"), std::string("\x1b[22;31f"),
          kYellow + "\x1b[23;26fPress any key to continue....."}) {
      at = sent.find(part, at);
      ASSERT_NE(at, std::string::npos) << part;
    }
    // The question is asked again on the same line until Y or N.
    EXPECT_TRUE(Contains(sent, kCls +
                                   "Would you like Instructions? (Y/N): "
                                   "Would you like Instructions? (Y/N): " +
                                   kCls + kRed));
    const std::string bar(80, '\xcd');
    const auto top = sent.find(bar + "\r\n\r\n");
    ASSERT_NE(top, std::string::npos);
    const auto title = sent.substr(top + 84, sent.find("\r\n", top + 84) - top - 84);
    EXPECT_TRUE(Contains(title, edition == Edition::kAdult ? "v1.1a" : "v1.1G")) << title;
    EXPECT_TRUE(Contains(sent, title + "\r\n\r\n\r\n" + kRed + bar + "\r\n\r\n"));
  }
}

// ---- Instructions ----

void WriteLines(const std::filesystem::path& path, int count, const std::string& end = "\r\n") {
  std::ofstream out(path, std::ios::binary);
  for (int i = 1; i <= count; ++i) out << "line " << i << end;
}

TEST(ShowInstructions, PagesTwentyLinesUntilNOrTheEnd) {
  struct Case {
    int lines;
    std::string keys;
    int prompts;
    int lastShown;
  } cases[] = {
      {45, "yy ", 3, 45},                     // any key but N goes on
      {45, "n", 1, 20},   {40, "y ", 2, 40},  // the last page still asks
      {20, "y", 1, 20},   {0, " ", 1, 0},
  };
  for (const Case& c : cases) {
    GameHarness h;
    WriteLines(h.dir / "cplayer.doc", c.lines);
    h.link->Type(c.keys);
    h.Run([&] { ShowInstructions(h.game); });
    const std::string& sent = h.link->Sent();
    EXPECT_EQ(Count(sent, " \r\nContinue? (Y/N): " + kCls), c.prompts) << c.lines << c.keys;
    EXPECT_EQ(Count(sent, "line "), c.lastShown) << c.lines << c.keys;
    if (c.lastShown > 0) {
      EXPECT_TRUE(Contains(sent, "line " + std::to_string(c.lastShown) + "\r\n \r\n"));
    }
    if (c.lastShown >= 21) {
      EXPECT_TRUE(Contains(sent, kCls + "line 21\r\n"));
    }
  }
}

TEST(ShowInstructions, DosTextRulesAndTheEditionsFile) {
  GameHarness h(Edition::kAdult);
  {
    std::ofstream out(h.dir / "PLAYER.DOC", std::ios::binary);
    out << "first\r\n"
        << std::string(300, 'w')
        << "\nthird\x1a"
           "after the end\r\n";
  }
  h.link->Type(" ");
  h.Run([&] { ShowInstructions(h.game); });
  EXPECT_EQ(h.link->Sent(), kCls + "first\r\n" + std::string(255, 'w') +
                                "\r\nthird\r\n \r\nContinue? (Y/N): " + kCls);
}

TEST(ShowInstructions, ACarriageReturnAloneEndsALine) {
  // It was dropped, joining the two lines into one.
  GameHarness h;
  std::ofstream(h.dir / "cplayer.doc", std::ios::binary) << "one\rtwo\r\n";
  h.link->Type(" ");
  h.Run([&] { ShowInstructions(h.game); });
  EXPECT_EQ(h.link->Sent(), kCls + "one\r\ntwo\r\n \r\nContinue? (Y/N): " + kCls);
}

TEST(ShowInstructions, AMissingFileIsReportedAndTheVisitGoesOn) {
  GameHarness h;
  h.Run([&] { ShowInstructions(h.game); });
  EXPECT_EQ(h.link->Sent(), kCls + "File cplayer.doc missing - please inform sysop\r\n");
}

}  // namespace
}  // namespace pewq
