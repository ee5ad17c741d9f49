/*
 * Runs the sysop's editor inside the test process through its command line and checks exit code,
 * both output streams and the bytes of the game's files. The fixture saves a sample game into a
 * temporary folder before a test starts; a test then runs commands there and applies the expected
 * change to a copy in memory. Comparing that copy's file image with the folder catches a wrong
 * value as well as a byte that should have stayed. Some tests also register a visit, leave an
 * unfinished save or hold the game's lock, to pin down how the editor shares the folder with
 * callers at play.
 */
#include "edit/editor.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "edit/cli.h"
#include "edit/fields.h"
#include "state/codec.h"
#include "state/merge.h"
#include "state/state_files.h"
#include "state/store.h"
#include "tests/support/files.h"
#include "tests/support/game_files.h"

namespace pewq::edit {
namespace {

namespace fs = std::filesystem;
using pewq::testing::FolderBytes;
using pewq::testing::GameBytes;
using pewq::testing::ReadBytes;
using pewq::testing::TempDir;
using pewq::testing::WriteBytes;

// Real names are stored in upper case and padded with spaces to 30 characters: 11 + 19 here, 9 +
// 21 for the next. The padding shows up in the quoted output and in the file bytes, so it has to
// be exact.
const std::string kEmma = "EMMA TESTER" + std::string(19, ' ');
const std::string kBob = "BOB OTHER" + std::string(21, ' ');

// Three players and an empty slot 3 between them; three messages.
GameState SampleGame() {
  // Message texts, names and numbers here are repeated literally in the expected outputs further
  // down, so a change to this game means changing those too.
  GameState game;
  // Fills the whole roster before the three players are set, so a slot not touched below stays
  // empty. Bob gets only his names, so the 1500 dollars, street 1 and 1000 minutes expected of him
  // later come from this fresh record.
  game.roster.players.fill(FreshPlayerRecord(FreshSource::kSetup));
  game.absence.purgeAfterDays = 30;
  PlayerRecord& emma = game.roster.At(1);
  emma.realName = kEmma;
  emma.handle = "Sister Emma";
  emma.street = 3;
  emma.churchStreet = 3;
  emma.members = 12;
  emma.choir = 2;
  emma.cash = Real48::FromDouble(600);
  emma.churchName = "Holy Smoke";
  emma.righteousness = 3;
  emma.dailyTime = 945;
  PlayerRecord& bob = game.roster.At(2);
  bob.realName = kBob;
  bob.handle = "Brother Bob";
  PlayerRecord& asa = game.roster.At(4);
  // The single byte 8F is the code page 437 form of the first letter; the editor's output shows it
  // as the two UTF-8 bytes C3 85. One byte, ten more characters and 19 spaces make the 30.
  asa.realName =
      "\x8F"
      "SA NILSSON" +
      std::string(19, ' ');  // ÅSA
  asa.handle = "\x8Fsa";
  asa.street = 12;
  // The half dollar tells the outputs apart: the list in the terminal rounds it to 1235, while
  // JSON keeps 1234.5.
  asa.cash = Real48::FromDouble(1234.5);
  // roster.At() counts from 1, but this array and the board count from 0. Index 1 is therefore
  // slot 2, Bob, and board index 2 is what the editor calls message 3.
  game.absence.daysAway[1] = 4;
  game.board.slots[2] = {1, ShortString<75>("Brother Bob spied on you.")};
  game.board.slots[4] = {2, ShortString<75>("You woke up with a hangover")};
  game.board.slots[11] = {1, ShortString<75>("Sister Emma talked to God.")};
  return game;
}

// A message freed as the programs free one: recipient 0, text " ".
void FreeMessage(GameState& game, std::size_t i) {
  // The index counts from 0, so freeing message 3 takes i = 2. Both fields matter, because the
  // tests compare the board's file byte for byte.
  game.board.slots[i].recipient = 0;
  game.board.slots[i].text = " ";
}

// What one run of the editor leaves for a test to check: the exit code, and the text of the two
// streams kept apart.
struct EditRun {
  int code;
  std::string out, err;
};

// Calls RunEdit directly with string streams in place of the terminal, so no program is started
// and options can carry settings that the command line does not.
EditRun Edit(const fs::path& dir, std::vector<std::string> args, StoreOptions options = {}) {
  // Puts the program name and the folder in front, so callers pass just the command and its
  // arguments.
  args.insert(args.begin(), {"pewedit", "--game", dir.string()});
  // Holds pointers into the strings of args, so args must not change once this is filled; that is
  // why the insertion comes first.
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::ostringstream out, err;
  const int code = RunEdit(static_cast<int>(argv.size()), argv.data(), out, err, options);
  return {code, out.str(), err.str()};
}

// Googletest builds a new fixture object for each test, so each gets its own folder and a newly
// saved sample game, and no test sees another's changes.
class EditorTest : public ::testing::Test {
 protected:
  void SetUp() override { Write(SampleGame()); }
  // Replaces the game on disk. The fatal assertion ends just this function, not the test that
  // called it.
  void Write(const GameState& game) { ASSERT_TRUE(testing::SaveGame(dir.path(), game).ok); }
  EditRun Do(std::vector<std::string> args, StoreOptions options = {}) {
    return Edit(dir.path(), std::move(args), options);
  }
  // The files as a game image would write them, next to what is on disk.
  void ExpectFiles(const GameState& game, const std::string& what) {
    // Compares whole files, not single fields, so a change that spills into another record or
    // another file fails too. The text in what names the case in the failure message.
    EXPECT_EQ(FolderBytes(dir.path()), GameBytes(game)) << what;
  }
  // A presence of a visit under way, held by this process.
  std::unique_ptr<Presence> Visit(int node, int slot, const std::string& name,
                                  const std::string& handle) {
    // Registers through the store, as a visit does, so the editor finds it in the folder. Slot 0
    // stands for a caller who has no slot yet. The caller keeps the returned pointer for as long
    // as the visit is to count as under way.
    VisitInfo info;
    info.node = node;
    info.pid = ::getpid();
    info.startTime = 1700000000;
    info.slot = slot;
    info.realName = name;
    info.handle = handle;
    std::unique_ptr<Presence> presence;
    // Not a fatal assertion, since googletest allows those only in functions that return void.
    EXPECT_TRUE(GameStore(dir.path()).EnterVisit(info, presence).ok);
    return presence;
  }

  TempDir dir;
};

TEST_F(EditorTest, SetWritesExactlyTheNamedFields) {
  using Change = std::function<void(GameState&)>;
  // Each case pairs a command with the same change made directly to the game in memory, and with
  // the exact lines printed. A line shows the old and the new value, one per assignment, in the
  // order given.
  const struct {
    std::vector<std::string> args;
    Change change;
    std::string out;
  } kCases[] = {
      {{"set", "1", "street=99"},
       [](GameState& g) { g.roster.At(1).street = 99; },
       "slot 1 (Sister Emma): street 3 -> 99\n"},
      {{"set", "1", "cash=1234.56", "righteousness=-1000", "scandals=25"},
       [](GameState& g) {
         // Whole cents divided by 100, so 123456 gives 1234.56. The result is compared as stored
         // bytes, not within a tolerance.
         g.roster.At(1).cash = Real48::FromDouble(123456 / 100.0);
         g.roster.At(1).righteousness = -1000;
         g.roster.At(1).scandals = 25;
       },
       "slot 1 (Sister Emma): cash 600.00 -> 1234.56\n"
       "slot 1 (Sister Emma): righteousness 3 -> -1000\n"
       "slot 1 (Sister Emma): scandals 0 -> 25\n"},
      {{"set", "2", "cash=0"},
       [](GameState& g) { g.roster.At(2).cash = Real48(); },
       "slot 2 (Brother Bob): cash 1500.00 -> 0.00\n"},
      {{"set", "2", "HANDLE=P\xC3\xA8re Bob", "churchName="},
       [](GameState& g) {
         // The two UTF-8 bytes C3 A8 typed by the sysop become the one byte 8A in the file. The
         // field name was typed in capitals, so this case also shows that names match in any case
         // and are reported in their own spelling.
         g.roster.At(2).handle = "P\x8Are Bob";
         // An empty church name is accepted, unlike an empty handle or realName, which the next
         // test expects to be refused.
         g.roster.At(2).churchName = "";
       },
       "slot 2 (Brother Bob): handle \"Brother Bob\" -> \"P\xC3\xA8re Bob\"\n"
       "slot 2 (Brother Bob): churchName \"" +
           std::string(49, ' ') + "\" -> \"\"\n"},
      {{"set", "1", "realName=emma t. tester"},
       [](GameState& g) { g.roster.At(1).realName = "EMMA T. TESTER" + std::string(16, ' '); },
       "slot 1 (Sister Emma): realName \"" + kEmma + "\" -> \"EMMA T. TESTER                \"\n"},
      {{"set", "2", "daysAway=0", "winMark=69", "bestItem=10", "serviceMood=15", "dailyTime=-5"},
       [](GameState& g) {
         // daysAway and winMark are kept outside the player's record, at index slot - 1, so this
         // one command has to change three parts of the game in a single commit.
         g.absence.daysAway[1] = 0;
         g.standing.entries[1].winMark = 69;
         g.roster.At(2).bestItem = 10;
         g.roster.At(2).serviceMood = 15;
         // Minutes may be negative: the field takes -32768 to 32767.
         g.roster.At(2).dailyTime = -5;
       },
       "slot 2 (Brother Bob): daysAway 4 -> 0\n"
       "slot 2 (Brother Bob): winMark 0 -> 69\n"
       "slot 2 (Brother Bob): bestItem 0 -> 10\n"
       "slot 2 (Brother Bob): serviceMood 0 -> 15\n"
       "slot 2 (Brother Bob): dailyTime 1000 -> -5\n"},
      {{"set", "1", "street=3"}, [](GameState&) {}, "slot 1 (Sister Emma): street 3 (unchanged)\n"},
      // An empty slot takes a player given both names.
      {{"set", "3", "realName=Nina New", "handle=Nina"},
       [](GameState& g) {
         // The typed name is put in upper case and padded, 8 + 22 characters, while the handle
         // below is stored as typed. Both output lines still call the slot empty, as the label
         // describes the slot before the change.
         g.roster.At(3).realName = "NINA NEW" + std::string(22, ' ');
         g.roster.At(3).handle = "Nina";
       },
       "slot 3 (empty): realName \"" + std::string(30, ' ') + "\" -> \"NINA NEW" +
           std::string(22, ' ') +
           "\"\n"
           "slot 3 (empty): handle \"" +
           std::string(30, ' ') + "\" -> \"Nina\"\n"},
  };
  for (const auto& c : kCases) {
    GameState expected = SampleGame();
    // Puts the sample game back on disk before each case, so no case builds on an earlier one. The
    // change is applied to the copy in memory only after this, or the command would have nothing
    // left to do.
    Write(expected);
    c.change(expected);
    const EditRun run = Do(c.args);
    EXPECT_EQ(run.code, kExitOk) << c.args[2] << run.err;
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, "");
    ExpectFiles(expected, c.args[2]);
  }
}

TEST_F(EditorTest, BadInputIsRefusedAndNothingWritten) {
  // Taken once for all the cases: a refusal writes nothing, so the same bytes must be there after
  // each of them.
  const std::vector<std::vector<uint8_t>> before = FolderBytes(dir.path());
  // Numeric cases sit just outside a range where they can, such as 0 and 100 for a street of 1 to
  // 99. Refusals of a set command's assignments end in "nothing was changed"; those about a slot
  // number, a message or a search do not. The two spellings street and Street count as one field
  // given twice.
  const struct {
    std::vector<std::string> args;
    int code;
    const char* err;
  } kCases[] = {
      {{"set", "1", "street=0"},
       kExitBadInput,
       "street must be a whole number from 1 to 99 (got \"0\"); nothing was changed"},
      {{"set", "1", "street=100"},
       kExitBadInput,
       "street must be a whole number from 1 to 99 (got \"100\"); nothing was changed"},
      {{"set", "1", "churchStreet=-1"},
       kExitBadInput,
       "churchStreet must be a whole number from 0 to 99 (got \"-1\"); nothing was changed"},
      {{"set", "1", "righteousness=1001"},
       kExitBadInput,
       "righteousness must be a whole number from -1000 to 1000 (got \"1001\"); nothing was "
       "changed"},
      {{"set", "1", "scandals=26"},
       kExitBadInput,
       "scandals must be a whole number from 0 to 25 (got \"26\"); nothing was changed"},
      {{"set", "1", "bestItem=11"},
       kExitBadInput,
       "bestItem must be a whole number from 0 to 10 (got \"11\"); nothing was changed"},
      {{"set", "1", "members=-1"},
       kExitBadInput,
       "members must be a whole number from 0 to 32767 (got \"-1\"); nothing was changed"},
      {{"set", "1", "dailyTime=32768"},
       kExitBadInput,
       "dailyTime must be a whole number from -32768 to 32767 (got \"32768\"); nothing was "
       "changed"},
      {{"set", "1", "reserved=1"},
       kExitBadInput,
       "reserved must be a whole number from 0 to 0 (got \"1\"); nothing was changed"},
      {{"set", "1", "street=3x"},
       kExitBadInput,
       "street must be a whole number from 1 to 99 (got \"3x\"); nothing was changed"},
      {{"set", "1", "winMark=1"},
       kExitBadInput,
       "winMark must be 0 or 69 (got \"1\"); nothing was changed"},
      {{"set", "1", "cash=12.345"},
       kExitBadInput,
       "cash must be dollars and cents from 0 to 999999999.99, like 1234.56 (got \"12.345\"); "
       "nothing was changed"},
      {{"set", "1", "cash=-1"},
       kExitBadInput,
       "cash must be dollars and cents from 0 to 999999999.99, like 1234.56 (got \"-1\"); "
       "nothing was changed"},
      {{"set", "1", "cash=1000000000"},
       kExitBadInput,
       "cash must be dollars and cents from 0 to 999999999.99, like 1234.56 (got "
       "\"1000000000\"); nothing was changed"},
      {{"set", "1", "cash=1e5"},
       kExitBadInput,
       "cash must be dollars and cents from 0 to 999999999.99, like 1234.56 (got \"1e5\"); "
       "nothing was changed"},
      {{"set", "1", "handle=   "},
       kExitBadInput,
       "handle must have a character other than a space; nothing was changed"},
      // U+00A0, the no-break space: 0xFF in code page 437, and as blank.
      {{"set", "1", "handle=\xC2\xA0 \xC2\xA0"},
       kExitBadInput,
       "handle must have a character other than a space; nothing was changed"},
      {{"set", "1", "realName=\xC2\xA0"},
       kExitBadInput,
       "realName must not be blank: a blank realName marks an empty slot (use delete); nothing "
       "was changed"},
      {{"set", "1", "handle=" + std::string(31, 'h')},
       kExitBadInput,
       "handle is too long: 31 characters, at most 30; nothing was changed"},
      {{"set", "1", "churchName=" + std::string(61, 'c')},
       kExitBadInput,
       "churchName is too long: 61 characters, at most 60; nothing was changed"},
      {{"set", "1", "handle=Euro \xE2\x82\xAC"},
       kExitBadInput,
       "handle: \"\xE2\x82\xAC\" has no code page 437 form; nothing was changed"},
      {{"set", "1", "handle=a\x1b[2Jb"},
       kExitBadInput,
       "handle: control characters are not allowed (character 1B hex); nothing was changed"},
      {{"set", "1", "realName="},
       kExitBadInput,
       "realName must not be blank: a blank realName marks an empty slot (use delete); nothing "
       "was changed"},
      {{"set", "1", "gold=5"},
       kExitBadInput,
       "no field \"gold\"; the fields are realName handle reserved street churchStreet members "
       "radioHours tvHours bestItem scandals choir cash churchName righteousness dailyTime "
       "serviceMood drinks daysAway winMark; nothing was changed"},
      {{"set", "1", "street"},
       kExitBadInput,
       "expected FIELD=VALUE, got \"street\"; nothing was changed"},
      {{"set", "1", "street=3", "Street=4"},
       kExitBadInput,
       "street is given twice; nothing was changed"},
      {{"set", "0", "street=3"}, kExitBadInput, "no slot \"0\": a slot is a number from 1 to 50"},
      {{"set", "51", "street=3"}, kExitBadInput, "no slot \"51\": a slot is a number from 1 to 50"},
      {{"set", "one", "street=3"},
       kExitBadInput,
       "no slot \"one\": a slot is a number from 1 to 50"},
      // Rules between records, checked on the files as they are.
      {{"set", "2", "realName=Emma Tester"},
       kExitBadInput,
       "realName \"EMMA TESTER\" is slot 1 (Sister Emma)'s already; one player cannot hold two "
       "slots; nothing was changed"},
      {{"set", "3", "cash=5"},
       kExitBadInput,
       "slot 3 is empty; give it a player with both realName= and handle=; nothing was changed"},
      {{"set", "3", "handle=Ghost"},
       kExitBadInput,
       "slot 3 is empty; give it a player with both realName= and handle=; nothing was changed"},
      {{"delete", "x"}, kExitBadInput, "no slot \"x\": a slot is a number from 1 to 50"},
      {{"post", "3", "hello"},
       kExitBadInput,
       "slot 3 is empty; the message would wait for the next new player there"},
      {{"post", "1", std::string(76, 'm')},
       kExitBadInput,
       "the message is too long: 76 characters, at most 75"},
      {{"post", "1", " "}, kExitBadInput, "the message is empty"},
      {{"post", "everyone", "hi"},
       kExitBadInput,
       "no slot \"everyone\": a slot is a number from 1 to 50 (or all)"},
      {{"post", "1", "bell\x07"},
       kExitBadInput,
       "the message: control characters are not allowed (character 07 hex)"},
      {{"clear-messages", "60"}, kExitBadInput, "no slot \"60\": a slot is a number from 1 to 50"},
      {{"show", "Nobody"}, kExitBadInput, "no player \"Nobody\""},
      {{"show", "51"}, kExitBadInput, "no slot \"51\": a slot is a number from 1 to 50"},
  };
  for (const auto& c : kCases) {
    const EditRun run = Do(c.args);
    EXPECT_EQ(run.code, c.code) << c.args[2];
    // The text is compared in full, with the program's name in front and one newline after it, so
    // rewording a message in the editor means changing it here.
    EXPECT_EQ(run.err, "pewedit: " + std::string(c.err) + "\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(FolderBytes(dir.path()), before) << c.args[2];
  }
}

TEST_F(EditorTest, CommandLineNotUnderstood) {
  // The first case is no command at all; the others are an unknown command, missing arguments, an
  // unknown option and one argument too many.
  const std::vector<std::string> kCases[] = {{},
                                             {"dance"},
                                             {"set", "1"},
                                             {"show"},
                                             {"post", "1"},
                                             {"list", "--color"},
                                             {"delete", "1", "2"}};
  const std::vector<std::vector<uint8_t>> before = FolderBytes(dir.path());
  for (const auto& args : kCases) {
    const EditRun run = Do(args);
    // The check for an empty list is needed because the first case has no args[0] to print.
    EXPECT_EQ(run.code, kExitUsage) << (args.empty() ? "" : args[0]);
    EXPECT_EQ(run.out, "");
    // Asks just for some message, so the usage text can be reworded freely.
    EXPECT_NE(run.err, "");
  }
  EXPECT_EQ(FolderBytes(dir.path()), before);

  // Asking for help is not an error: it exits with 0 and prints to out, even though set has
  // neither slot nor assignment here.
  const EditRun help = Do({"set", "--help"});
  EXPECT_EQ(help.code, kExitOk);
  // The ranges in the help must agree with the refusals above, for example 1 to 99 for street.
  EXPECT_NE(help.out.find("  street          1 to 99\n"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("  cash            dollars and cents, 0 to 999999999.99 (1234.56)\n"),
            std::string::npos);
  EXPECT_NE(Do({"--help"}).out.find("  75  refused while a caller plays that player"),
            std::string::npos);
}

TEST_F(EditorTest, NotAGameFolder) {
  TempDir empty;
  const struct {
    fs::path dir;
    // Run just before the commands of its case, to bring the folder into the state under test; the
    // first two cases need nothing done.
    std::function<void()> damage;
    const char* err;
  } kCases[] = {
      {empty.path(), [] {},
       "is not a game folder: it has no player.dat, pewq.daz, pewq.dpi or msg.dat (pewsetup "
       "starts a game)"},
      {empty.path() / "nowhere", [] {}, "is not a folder"},
      {dir.path(), [&] { fs::remove(dir.path() / kBoardFile); }, "msg.dat is missing"},
      {dir.path(), [&] { WriteBytes(dir.path() / kPlayerFile, std::vector<uint8_t>(7749)); },
       "player.dat is too short"},
  };
  for (const auto& c : kCases) {
    c.damage();
    // Two commands that read and two that change, since both kinds must recognise a bad folder.
    // The first element spells out its type because the loop could not deduce one from bare braces
    // alone.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"list"},
                                                 {"export"},
                                                 {"set", "1", "street=4"},
                                                 {"delete", "1"}}) {
      const EditRun there = Edit(c.dir, args);
      EXPECT_EQ(there.code, kExitNotAGame) << args[0] << " " << c.err;
      // Looks for the reason anywhere in the message, leaving the rest of the text unchecked.
      EXPECT_NE(there.err.find(c.err), std::string::npos) << there.err;
      EXPECT_EQ(there.out, "");
    }
    // Repairs the folder for the next case: without it the missing board would still be missing
    // when the short player file is tested.
    Write(SampleGame());
  }
  // Looking in a folder that is no game leaves nothing behind there.
  EXPECT_TRUE(fs::is_empty(empty.path()));
}

TEST_F(EditorTest, ListAndShowInTheTerminal) {
  const EditRun list = Do({"list"});
  EXPECT_EQ(list.code, kExitOk);
  // Slot 3 is empty and gets no row. Names lose their padding, and column widths count characters,
  // not bytes: the handle in the last row has three characters in four bytes and still lines up.
  EXPECT_EQ(list.out,
            "Slot  Handle       Real name    Street  Church  Members  Choir  Cash  Righteous  "
            "Scandals  Minutes  Away\n"
            "   1  Sister Emma  EMMA TESTER       3       3       12      2   600          3       "
            "  0      945     0\n"
            "   2  Brother Bob  BOB OTHER         1       0        0      0  1500          0       "
            "  0     1000     4\n"
            "   4  \xC3\x85sa          \xC3\x85SA NILSSON      12       0        0      0  1235    "
            "      0         0     1000     0\n");

  // Unlike the list, this view quotes texts with their padding and gives cash in cents. Messages
  // carry their number on the board, counted from 1, so indexes 2 and 11 appear as 3 and 12.
  const std::string kEmmaShown =
      "Slot 1\n"
      "  realName       \"EMMA TESTER                   \"\n"
      "  handle         \"Sister Emma\"\n"
      "  reserved       0\n"
      "  street         3\n"
      "  churchStreet   3\n"
      "  members        12\n"
      "  radioHours     0\n"
      "  tvHours        0\n"
      "  bestItem       0\n"
      "  scandals       0\n"
      "  choir          2\n"
      "  cash           600.00\n"
      "  churchName     \"Holy Smoke\"\n"
      "  righteousness  3\n"
      "  dailyTime      945\n"
      "  serviceMood    0\n"
      "  drinks         0\n"
      "  daysAway       0\n"
      "  winMark        0\n"
      "\n"
      "Messages waiting (2):\n"
      "    3  Brother Bob spied on you.\n"
      "   12  Sister Emma talked to God.\n";
  // By slot, by handle, by handle in any case, by real name.
  for (const char* who : {"1", "Sister Emma", "sister emma", "Emma Tester"}) {
    const EditRun show = Do({"show", who});
    EXPECT_EQ(show.code, kExitOk) << who;
    EXPECT_EQ(show.out, kEmmaShown) << who;
  }
  const EditRun empty = Do({"show", "3"});
  EXPECT_EQ(empty.out.substr(0, empty.out.find('\n')), "Slot 3: empty");
  // The last 22 characters are the 20 of the sentence and a newline on either side, so nothing may
  // follow it.
  EXPECT_EQ(empty.out.substr(empty.out.size() - 22), "\nNo messages waiting.\n");
}

TEST_F(EditorTest, ShowFindsOnlyOnePlayer) {
  GameState game = SampleGame();
  // Differs from the handle in slot 1 only by case, so a search that ignores case finds both
  // players.
  game.roster.At(4).handle = "sister emma";
  Write(game);
  const EditRun run = Do({"show", "sister emma"});
  EXPECT_EQ(run.code, kExitOk);  // an exact match wins over a folded one
  // Equals neither handle exactly, and ignoring case it fits slots 1 and 4, so the editor refuses
  // to choose and names both.
  const EditRun twice = Do({"show", "SISTER EMMA"});
  EXPECT_EQ(twice.code, kExitBadInput);
  EXPECT_EQ(twice.err,
            "pewedit: more than one player is \"SISTER EMMA\" (slots 1, 4); name the slot\n");
}

TEST_F(EditorTest, ExportIsTheWholeGameAndDeterministic) {
  const EditRun first = Do({"export"});
  ASSERT_EQ(first.code, kExitOk) << first.err;
  // Changing nothing changes no byte of the export.
  EXPECT_EQ(Do({"set", "1", "street=3"}).code, kExitOk);
  // No message waits for slot 3, so this frees none; it still has to succeed.
  EXPECT_EQ(Do({"clear-messages", "3"}).code, kExitOk);
  const EditRun second = Do({"export"});
  EXPECT_EQ(second.out, first.out);

  const Json game = Json::parse(first.out);
  EXPECT_EQ(game["purgeAfterDays"], 30);
  // No entry in the sample game has its winMark set, so there is no winner to name.
  EXPECT_TRUE(game["winner"].is_null());
  // Empty slots are exported too, so index n is slot n + 1 whoever plays. The assertion is fatal
  // because the lines below index into the array.
  ASSERT_EQ(game["players"].size(), 50u);
  // Compared as text, so the order of the keys counts as well as the values. It also shows
  // daysAway and winMark joined to the player's own fields, and the padding kept.
  EXPECT_EQ(
      game["players"][3].dump(),
      "{\"slot\":4,\"empty\":false,\"realName\":\"\xC3\x85SA NILSSON                   \","
      "\"handle\":\"\xC3\x85sa\",\"reserved\":0,\"street\":12,\"churchStreet\":0,\"members\":0,"
      "\"radioHours\":0,\"tvHours\":0,\"bestItem\":0,\"scandals\":0,\"choir\":0,\"cash\":1234.5,"
      "\"churchName\":\"                                                 \",\"righteousness\":0,"
      "\"dailyTime\":1000,\"serviceMood\":0,\"drinks\":0,\"daysAway\":0,\"winMark\":0}");
  EXPECT_EQ(game["players"][2]["empty"], true);
  EXPECT_EQ(game["players"][1]["daysAway"], 4);
  // Free message slots are left out, so each entry has to carry its own number: indexes 2, 4 and
  // 11 come out as 3, 5 and 12.
  EXPECT_EQ(game["messages"].dump(),
            "[{\"slot\":3,\"recipient\":1,\"text\":\"Brother Bob spied on you.\"},"
            "{\"slot\":5,\"recipient\":2,\"text\":\"You woke up with a hangover\"},"
            "{\"slot\":12,\"recipient\":1,\"text\":\"Sister Emma talked to God.\"}]");

  GameState won = SampleGame();
  // Entry 1 belongs to slot 2, which is what the export must name as the winner below.
  won.standing.entries[1].winMark = 69;
  Write(won);
  const Json public_game = Json::parse(Do({"export", "--public"}).out);
  EXPECT_EQ(public_game["winner"], 2);
  EXPECT_FALSE(public_game.contains("messages"));
  EXPECT_FALSE(public_game["players"][0].contains("realName"));
  EXPECT_EQ(public_game["players"][0]["handle"], "Sister Emma");
}

TEST_F(EditorTest, JsonOfListShowAndWho) {
  const Json list = Json::parse(Do({"list", "--json"}).out);
  // Occupied slots only, unlike the export: the third element is therefore slot 4.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[2]["slot"], 4);
  EXPECT_EQ(list[2]["cash"], 1234.5);

  const Json show = Json::parse(Do({"show", "2", "--json"}).out);
  EXPECT_EQ(show["handle"], "Brother Bob");
  // These entries have no recipient, as the player shown is the one they are for.
  EXPECT_EQ(show["messages"].dump(), "[{\"slot\":5,\"text\":\"You woke up with a hangover\"}]");
  EXPECT_EQ(show["playingOnNodes"].dump(), "[]");

  EXPECT_EQ(Do({"who"}).out, "Nobody is playing.\n");
  EXPECT_EQ(Do({"who", "--json"}).out, "[]\n");
  // Kept until the end of the test, because the last check still expects node 2 among Emma's
  // nodes.
  const auto presence = Visit(2, 1, kEmma, "Sister Emma");
  const Json who = Json::parse(Do({"who", "--json"}).out);
  ASSERT_EQ(who.size(), 1u);
  EXPECT_EQ(who[0]["node"], 2);
  EXPECT_EQ(who[0]["slot"], 1);
  EXPECT_EQ(who[0]["handle"], "Sister Emma");
  EXPECT_EQ(who[0]["startTime"], 1700000000);
  const EditRun text = Do({"who"});
  EXPECT_EQ(text.out.substr(0, text.out.find('\n')), "Node  Slot  Handle       Real name    Since");
  // The 38 characters end just before the start time, so how that is written is not checked here.
  EXPECT_EQ(text.out.substr(text.out.find('\n') + 1, 38), "   2     1  Sister Emma  EMMA TESTER  ");
  EXPECT_EQ(Json::parse(Do({"show", "1", "--json"}).out)["playingOnNodes"].dump(), "[2]");
}

TEST_F(EditorTest, DeleteMakesAFreshSlotAndRemovesItsMessages) {
  GameState game = SampleGame();
  // Gives the slot a win mark and days away, both kept outside the player's record, so the test
  // fails if delete resets the record alone.
  game.standing.entries[0].winMark = 69;
  game.absence.daysAway[0] = 7;
  Write(game);
  const EditRun run = Do({"delete", "1"});
  EXPECT_EQ(run.code, kExitOk) << run.err;
  EXPECT_EQ(run.out, "slot 1 (Sister Emma) deleted; 2 messages to it removed\n");

  GameState expected = game;
  // The purge's kind of fresh record, not the setup's kind that SampleGame() fills the roster
  // with.
  ResetToFresh(expected.roster.At(1), FreshSource::kPurge);
  expected.absence.daysAway[0] = 0;
  expected.standing.entries[0].winMark = 0;
  // Indexes of messages 3 and 12, the two for slot 1. Message 5 is for Bob and has to stay.
  for (std::size_t i : {2, 11}) FreeMessage(expected, i);
  ExpectFiles(expected, "delete 1");

  // An empty slot is made fresh as the nightly purge makes it.
  EXPECT_EQ(Do({"delete", "3"}).out,
            "slot 3 (empty) was already empty; 0 messages to it removed\n");
  ResetToFresh(expected.roster.At(3), FreshSource::kPurge);
  ExpectFiles(expected, "delete 3");
}

TEST_F(EditorTest, PostTakesFreeSlotsByTheBoardsRule) {
  // Words given separately are joined with single spaces, and the last one, a shading character,
  // becomes the one byte B0 in the file.
  EditRun run = Do({"post", "2", "Stop", "cheating,", "Bob.", "\xE2\x96\x91"});
  EXPECT_EQ(run.code, kExitOk) << run.err;
  EXPECT_EQ(run.out, "posted to slot 2 (Brother Bob) as message 1\n");
  GameState expected = SampleGame();
  // The lowest free slot is taken: index 0, reported as message 1.
  expected.board.slots[0] = {2, ShortString<75>("Stop cheating, Bob. \xB0")};
  ExpectFiles(expected, "post 2");

  // Exactly the longest text allowed; 76 characters are refused in the test of bad input.
  const std::string longest(75, 'x');
  run = Do({"post", "all", longest});
  EXPECT_EQ(run.out,
            "posted to slot 1 (Sister Emma) as message 2\n"
            "posted to slot 2 (Brother Bob) as message 4\n"
            "posted to slot 4 (\xC3\x85sa) as message 6\n");
  // Pairs of board index and player slot. Message 1 was taken by the post above and 3 and 5 were
  // in use from the start, so the three copies fill the gaps at 2, 4 and 6. Empty slot 3 gets
  // none.
  for (auto [message, to] : {std::pair{1, 1}, {3, 2}, {5, 4}}) {
    expected.board.slots[static_cast<std::size_t>(message)] = {static_cast<int16_t>(to),
                                                               ShortString<75>(longest)};
  }
  ExpectFiles(expected, "post all");
}

TEST_F(EditorTest, PostToAFullBoardReplacesTheLastSlotAndSaysSo) {
  GameState full = SampleGame();
  // Leaves no slot free, and numbers the texts so that the one replaced can be recognised.
  for (std::size_t i = 0; i < kMessageSlots; ++i) {
    full.board.slots[i] = {2, ShortString<75>("line " + std::to_string(i + 1))};
  }
  Write(full);
  const EditRun run = Do({"post", "all", "Game", "down", "at", "ten"});
  EXPECT_EQ(run.code, kExitOk);
  EXPECT_EQ(run.out,
            "posted to slot 1 (Sister Emma) as message 400\n"
            "posted to slot 2 (Brother Bob) as message 400\n"
            "posted to slot 4 (\xC3\x85sa) as message 400\n");
  // Each of the three posts finds the board full and takes message 400, so the second replaces the
  // first and the third the second. Each loss is reported with its old recipient and text, yet the
  // exit code stays 0.
  EXPECT_EQ(run.err,
            "pewedit: the message board is full: the message to slot 1 (Sister Emma) replaced "
            "message 400 to slot 2, \"line 400\"\n"
            "pewedit: the message board is full: the message to slot 2 (Brother Bob) replaced "
            "message 400 to slot 1, \"Game down at ten\"\n"
            "pewedit: the message board is full: the message to slot 4 (\xC3\x85sa) replaced "
            "message 400 to slot 2, \"Game down at ten\"\n");
  // Only the last copy, the one to slot 4, is left on the board; the other 399 messages are as
  // they were.
  full.board.slots[399] = {4, ShortString<75>("Game down at ten")};
  ExpectFiles(full, "full board");
}

TEST_F(EditorTest, ClearMessagesOfOnePlayerOrAll) {
  EditRun run = Do({"clear-messages", "1"});
  EXPECT_EQ(run.out, "freed 2 messages to slot 1 (Sister Emma)\n");
  GameState expected = SampleGame();
  for (std::size_t i : {2, 11}) FreeMessage(expected, i);
  ExpectFiles(expected, "clear 1");
  // Without a slot it clears the whole board. The count covers messages really freed: two are gone
  // already, so one is left, and the wording turns singular.
  run = Do({"clear-messages"});
  EXPECT_EQ(run.out, "freed 1 message\n");
  FreeMessage(expected, 4);
  ExpectFiles(expected, "clear all");
}

TEST_F(EditorTest, IdentityOfAPlayerBeingPlayedStays) {
  const std::vector<std::vector<uint8_t>> before = FolderBytes(dir.path());
  // The variable is not read again, but it has to live through the loop for the visit to count as
  // under way; the same goes for the newcomer.
  const auto emma = Visit(2, 1, kEmma, "Sister Emma");
  // A new caller before enrolment: known by name only.
  const auto newcomer = Visit(5, 0, "NINA NEW" + std::string(22, ' '), "");
  // The first two cases touch the slot being played. The third renames Bob, who is not playing, to
  // the name of the newcomer on node 5: both the old and the new name are checked, and the new one
  // matches whatever its case and padding.
  const struct {
    std::vector<std::string> args;
    const char* err;
  } kCases[] = {
      {{"delete", "1"},
       "slot 1 (Sister Emma) is playing on node 2 now; delete the player after the visit ends; "
       "nothing was changed"},
      {{"set", "1", "realName=Emma Other"},
       "slot 1 (Sister Emma) is playing on node 2 now; a realName can change only when nobody of "
       "either name is playing; nothing was changed"},
      {{"set", "2", "realName=Nina New"},
       "a caller of that name is playing on node 5 now; a realName can change only when nobody "
       "of either name is playing; nothing was changed"},
  };
  for (const auto& c : kCases) {
    const EditRun run = Do(c.args);
    EXPECT_EQ(run.code, kExitInUse) << c.args[0];
    EXPECT_EQ(run.err, "pewedit: " + std::string(c.err) + "\n");
    EXPECT_EQ(FolderBytes(dir.path()), before);
  }
}

TEST_F(EditorTest, AVisitUnderWayKeepsItsChangesOnTopOfTheSysops) {
  // The visit reads the game and plays: 45 dollars at the bar.
  const auto presence = Visit(2, 1, kEmma, "Sister Emma");
  // The game as the visit found it. The merge at the end needs it beside the visit's own copy, to
  // tell what the visit changed.
  GameState base;
  ASSERT_TRUE(GameStore(dir.path()).Read(base).ok);
  GameState mine = base;
  // In the visit's copy 600 becomes 555 and, below, 945 minutes become 920. Nothing of this is on
  // disk yet.
  mine.roster.At(1).cash = Real48::FromDouble(mine.roster.At(1).cash.Value() - 45);
  mine.roster.At(1).dailyTime -= 25;

  // Allowed during the visit, with a notice on err: cash and handle do not say who the player is,
  // unlike realName.
  const EditRun run = Do({"set", "1", "cash=8000", "handle=Saint Emma"});
  EXPECT_EQ(run.code, kExitOk);
  EXPECT_EQ(run.err,
            "pewedit: slot 1 (Sister Emma) is playing on node 2 now; the visit's own changes are "
            "added to these when it ends\n");
  EXPECT_EQ(Do({"set", "2", "cash=99.99"}).code, kExitOk);

  // The visit ends as the door saves it.
  ASSERT_TRUE(GameStore(dir.path())
                  .Commit([&](Transaction& t) {
                    // Applies the difference between base and mine to the game as it is now,
                    // instead of writing mine over it, which would lose the sysop's changes.
                    MergeVisit(t.state(), base, mine, 1);
                    return Decision::kWrite;
                  })
                  .ok);
  GameState expected = SampleGame();
  // 8000 from the sysop less the 45 spent. The visit did not touch the handle, so the sysop's new
  // one stays.
  expected.roster.At(1).cash = Real48::FromDouble(7955);
  expected.roster.At(1).dailyTime = 920;
  expected.roster.At(1).handle = "Saint Emma";
  expected.roster.At(2).cash = Real48::FromDouble(99.99);
  ExpectFiles(expected, "after the visit");
}

TEST_F(EditorTest, AFinishedVisitWaitingInTheFolderComesBeforeTheSysopsChange) {
  // Emma's visit ended (45 dollars at the bar) and its door died before its
  // commit. A listing shows the game as committed; a change goes onto the
  // game with her visit in it, as it ended first.
  VisitSave save;
  // The save holds both the game the visit began with and the one it ended with, so it can be
  // applied later to a game that has changed meanwhile.
  save.playerNo = 1;
  save.base = SampleGame();
  save.mine = save.base;
  save.mine.roster.At(1).cash = Real48::FromDouble(save.mine.roster.At(1).cash.Value() - 45);
  save.mine.roster.At(1).dailyTime -= 25;
  ASSERT_TRUE(testing::LeavePendingSave(dir.path(), save));

  EXPECT_EQ(Do({"list"}).code, kExitOk);
  ExpectFiles(SampleGame(), "after a listing");
  // The listing must leave the save waiting, not apply it or remove it.
  EXPECT_EQ(testing::SaveFiles(dir.path()).size(), 1u);
  EXPECT_EQ(Do({"set", "1", "cash=8000"}).code, kExitOk);
  GameState expected = SampleGame();
  (void)ApplySave(expected, save);
  // The save is applied first, taking cash to 555, and then the sysop's value replaces it: 8000,
  // not the 7955 of a visit that ends after the change. The 25 minutes used still count, since the
  // command did not set dailyTime.
  expected.roster.At(1).cash = Real48::FromDouble(8000);
  ExpectFiles(expected, "after the change");
  // The same commit that took the visit in must also clear its save away, or the visit would be
  // counted twice.
  EXPECT_EQ(testing::SaveFiles(dir.path()), std::vector<std::string>{});
}

TEST_F(EditorTest, AGameLockedTooLongOrAFailedWrite) {
  {
    // Lives in a block of its own, so the lock is let go before the second half of the test needs
    // the game.
    const testing::HeldGameLock hung(dir.path());
    ASSERT_TRUE(hung.held());
    // The short time of 10 milliseconds lets the editor give up quickly instead of holding up the
    // test.
    const EditRun run = Do({"set", "1", "street=5"}, {std::chrono::milliseconds(10), nullptr});
    EXPECT_EQ(run.code, kExitInUse);
    EXPECT_NE(run.err.find("pewq.lck is held by another program"), std::string::npos) << run.err;
    // Reading needs the lock as well, so even a listing reports the game as in use.
    EXPECT_EQ(Do({"list"}, {std::chrono::milliseconds(10), nullptr}).code, kExitInUse);
  }
  // A file the system will not let grow: the board cannot be written.
  const std::vector<std::vector<uint8_t>> before = FolderBytes(dir.path());
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  // The size limit holds for a whole process, so it is set in a child; the test program itself
  // must stay able to write files.
  const pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // At most 1000 bytes per file. The signal is ignored first because it would otherwise end the
    // child, where the test needs the write to fail with an error.
    const rlimit limit{1000, 1000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const EditRun run = Do({"post", "1", "hello"});
    // The child sends its result through the pipe, which the file size limit does not affect, and
    // leaves with _exit, so no destructor runs that could remove the folder the parent still
    // checks.
    const std::string report = std::to_string(run.code) + " " + run.err;
    (void)!::write(pipe_fds[1], report.data(), report.size());
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string report;
  char buffer[512];
  // Reads until the pipe is at its end. That comes only when no process holds the writing side, so
  // the parent has to close its own copy first or it would wait forever.
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
    report.append(buffer, static_cast<std::size_t>(n));
  ::close(pipe_fds[0]);
  ::waitpid(child, nullptr, 0);
  EXPECT_EQ(report.substr(0, 3), "74 ");
  EXPECT_NE(report.find("cannot be written: File too large\n"), std::string::npos) << report;
  // A failed write must leave the old files whole, with no half of the new message among them.
  EXPECT_EQ(FolderBytes(dir.path()), before);
}

}  // namespace
}  // namespace pewq::edit
