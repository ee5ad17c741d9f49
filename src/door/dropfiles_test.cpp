/*
 * Writes real and hand-made drop files to disk, runs the readers over them and compares the caller
 * and config fields that come out. The fixture suite goes through Door::ReadDropFile and so sees
 * the finished fields, while the other tests call ReadBbsDropFile directly and see what a reader
 * leaves, lower-case names included. Tests built on DropFolder share one folder, config and
 * caller: Write puts a file down, Read parses it into config_ and caller_, and the checks follow.
 * Those members outlive a Read, so a loop over cases resets whatever an earlier case could leave
 * behind.
 */
#include "door/dropfiles.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/harness.h"

namespace pewq {
namespace {

using testing::DoorHarness;

namespace fs = std::filesystem;

// Laid out as format folder, then one folder per sample, which holds the drop file beside its
// expected.txt. PEWQ_SOURCE_DIR has to be a string defined by the build.
const fs::path kFixtures = fs::path(PEWQ_SOURCE_DIR) / "src/door/testdata/dropfiles";

// expected.txt: "field: value", the value ending at the first run of two
// spaces, "" for empty; "#" lines and the raw line table are notes.
std::map<std::string, std::string> ReadExpected(const fs::path& file) {
  // A file that cannot be opened gives an empty map rather than an error; the fixture test catches
  // that through its minimum field count.
  std::map<std::string, std::string> fields;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    // The test is on the prefix "line", so a field whose name began that way would be skipped as a
    // note too.
    if (line.empty() || line[0] == '#' || line.rfind("line", 0) == 0 || line.rfind("file:", 0) == 0)
      continue;
    // The space is part of the separator: "key:value" has no ": " and is passed over silently.
    const std::size_t colon = line.find(": ");
    if (colon == std::string::npos) continue;
    std::string value = line.substr(colon + 2);
    // "timeLimit: 45  minutes" yields "45", but with one space before the note the whole "45
    // minutes" would be the value. Without a double space find gives npos and substr keeps the
    // full text.
    value = value.substr(0, value.find("  "));
    if (value == "\"\"") value.clear();
    fields[line.substr(0, colon)] = value;
  }
  return fields;
}

// Turns a field into the text expected.txt uses for it. std::to_string has no character overload,
// so byte-sized numbers come out as digits.
std::string FieldOf(const Door& door, const std::string& key) {
  const DoorConfig& c = door.Config();
  const DoorCaller& s = door.Caller();
  auto flag = [](bool b) { return std::string(b ? "true" : "false"); };
  if (key == "userFirstName") return s.userFirstName;
  if (key == "userLastName") return s.userLastName;
  if (key == "baudRate") return std::to_string(s.baudRate);
  if (key == "comPort") return std::to_string(c.comPort);
  if (key == "localMode") return flag(s.localMode);
  if (key == "graphicsLevel") return std::to_string(s.graphicsLevel);
  if (key == "ansiColor") return flag(s.ansiColor);
  if (key == "securityLevel") return std::to_string(s.securityLevel);
  if (key == "timeLimit") return std::to_string(s.timeLimit);
  if (key == "bbsName") return c.bbsName;
  if (key == "sysopFirstName") return c.sysopFirstName;
  if (key == "sysopLastName") return c.sysopLastName;
  // A misspelt or new key in expected.txt must fail loudly, otherwise the field would go
  // unchecked. A new field needs a line above before fixtures can name it.
  ADD_FAILURE() << "expected.txt names a field this test does not know: " << key;
  return {};
}

// One format folder with the reader to run on it. fieldsAtLeast is the smallest number of entries
// each sample's expected.txt must give, so a lost or badly formatted file cannot pass by checking
// nothing.
struct FixtureCase {
  const char* folder;
  BbsType type;
  uint8_t node;
  int fieldsAtLeast;
};

class DropFileFixtures : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(DropFileFixtures, EveryExpectedFieldMatches) {
  const FixtureCase& c = GetParam();
  // Each entry is one sample folder, and the trace names it in a failure. The iterator throws when
  // the format folder does not exist, which gtest reports as a failure.
  for (const fs::directory_entry& entry : fs::directory_iterator(kFixtures / c.folder)) {
    SCOPED_TRACE(entry.path().string());
    // The door's own ReadDropFile, so the fields are those the game sees
    // (upper case, ansiColor, the MAXTIME cap).
    DoorHarness h;
    DoorConfig& s = h.door.Config();
    s.bbsType = c.type;
    // The node picks the DORINFO name: node 2 looks for DORINFO2.DEF and nothing else, as nodes up
    // to 9 have a single name.
    s.nodeNumber = c.node;
    s.dropPath = entry.path().string() + "/";
    // Set high so that the cap leaves the sample's own minutes alone. color1Mode is off because it
    // would raise DORINFO's graphics level by one.
    s.maxTime = 999;
    s.color1Mode = false;
    h.door.ReadDropFile();
    std::map<std::string, std::string> expected = ReadExpected(entry.path() / "expected.txt");
    // The loop below runs over the expected entries, so with an empty map it would succeed without
    // comparing anything.
    EXPECT_GE(static_cast<int>(expected.size()), c.fieldsAtLeast);
    for (const auto& [key, value] : expected) EXPECT_EQ(FieldOf(h.door, key), value) << key;
  }
}

// The dorinfo folder runs twice because kRbbs and kQbbs lead to the same reader. chain_txt asks
// for 12 fields: ReadChainTxt also fills the BBS name and both sysop names, on top of the nine the
// fuller formats list.
INSTANTIATE_TEST_SUITE_P(RealBbsFiles, DropFileFixtures,
                         ::testing::Values(FixtureCase{"dorinfo", BbsType::kRbbs, 2, 9},
                                           FixtureCase{"dorinfo", BbsType::kQbbs, 2, 9},
                                           FixtureCase{"pcboard12", BbsType::kPcb12, 1, 8},
                                           FixtureCase{"pcboard14", BbsType::kPcb14, 1, 9},
                                           FixtureCase{"chain_txt", BbsType::kWwiv, 1, 12},
                                           FixtureCase{"info_bbs", BbsType::kPhoenix, 1, 9},
                                           FixtureCase{"callinfo_bbs", BbsType::kWildcat, 1, 9},
                                           FixtureCase{"door_sys", BbsType::kDoorSys, 1, 9},
                                           FixtureCase{"sfdoors_dat", BbsType::kSpitfire, 1, 9},
                                           FixtureCase{"jumper_dat", BbsType::kTwoAm, 1, 9},
                                           FixtureCase{"door32_sys", BbsType::kDoor32, 1, 7}));

// Every prefix of every real file reads cleanly: missing lines are empty, and
// only a PCBOARD.SYS under 128 bytes is refused.
TEST(DropFileTruncation, EveryPrefixOfEveryRealFileReads) {
  // The process id keeps two runs at the same time from deleting each other's folder.
  const fs::path dir = fs::temp_directory_path() / ("pewq_prefix_" + std::to_string(::getpid()));
  // kQbbs is left out since it shares ReadDorinfo with kRbbs.
  const std::map<std::string, BbsType> types = {
      {"dorinfo", BbsType::kRbbs},     {"pcboard12", BbsType::kPcb12},
      {"pcboard14", BbsType::kPcb14},  {"chain_txt", BbsType::kWwiv},
      {"info_bbs", BbsType::kPhoenix}, {"callinfo_bbs", BbsType::kWildcat},
      {"door_sys", BbsType::kDoorSys}, {"sfdoors_dat", BbsType::kSpitfire},
      {"jumper_dat", BbsType::kTwoAm}, {"door32_sys", BbsType::kDoor32}};
  for (const auto& [folder, type] : types) {
    for (const fs::directory_entry& sample : fs::directory_iterator(kFixtures / folder)) {
      for (const fs::directory_entry& file : fs::directory_iterator(sample.path())) {
        if (file.path().filename() == "expected.txt") continue;
        std::ifstream in(file.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        // Both ends count: size 0 is an empty file and bytes.size() the whole one. Each step
        // rewrites the prefix, so the work grows with the square of the file size and large
        // fixtures would slow this down.
        for (std::size_t size = 0; size <= bytes.size(); ++size) {
          fs::remove_all(dir);
          fs::create_directories(dir);
          // The stream is a temporary, closed and flushed at the end of this statement, so the
          // bytes are on disk before the read. Binary mode keeps a cut between CR and LF exactly
          // where it falls.
          std::ofstream(dir / file.path().filename(), std::ios::binary) << bytes.substr(0, size);
          // Config and caller are new for each prefix, so no value from a longer or shorter cut
          // can hide in them.
          DoorConfig s;
          s.bbsType = type;
          s.nodeNumber = 2;
          s.dropPath = dir.string();
          DoorCaller caller;
          // A null callback is allowed: ReadBbsDropFile puts an empty function in its place before
          // any reader calls it.
          const DropFileOutcome out = ReadBbsDropFile(s, caller, nullptr);
          // The limit is 128 bytes: 127 must give kExit, 128 must be read. The text formats have
          // no minimum, so even an empty file is kOk for them.
          const bool short_pcboard =
              (type == BbsType::kPcb12 || type == BbsType::kPcb14) && size < 128;
          EXPECT_EQ(out.kind,
                    short_pcboard ? DropFileOutcome::Kind::kExit : DropFileOutcome::Kind::kOk)
              << file.path() << " cut to " << size;
        }
      }
    }
  }
  fs::remove_all(dir);
}

// A scratch folder for hand-made drop files.
class DropFolder : public ::testing::Test {
 protected:
  // Makes an empty folder named after the running test, so tests running side by side do not meet.
  // What an aborted run left under the same name is removed first.
  void SetUp() override {
    // The process id keeps test runs of several build folders apart.
    dir_ = fs::temp_directory_path() /
           ("pewq_drop_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // The trailing slash matters to checks on DropFileOutcome::detail, which repeats dropPath as
    // given; the lookup itself strips it.
    config_.dropPath = dir_.string() + "/";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Replaces a file of the same name. On a case-sensitive disk a name in another case is a second
  // file, and the first stays beside it.
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  // Lines joined with CR LF.
  static std::string Lines(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\r\n";
    return out;
  }
  // Parses into the shared config_ and caller_ without clearing them, and appends to notices_
  // instead of replacing it.
  DropFileOutcome Read(BbsType type) {
    config_.bbsType = type;
    return ReadBbsDropFile(config_, caller_,
                           [this](std::string_view text) { notices_.emplace_back(text); });
  }

  fs::path dir_;
  // Carries settings into a Read and results out of it. The DOOR32.SYS reader changes nodeNumber
  // and leaves a socketHandle of 0 or more as it is, so one case can steer the next unless this is
  // reset.
  DoorConfig config_;
  DoorCaller caller_;
  std::vector<std::string> notices_;
};

std::string Dorinfo(const std::string& port, const std::string& speed,
                    const std::string& graphics = "1") {
  std::ostringstream s;
  for (const char* line : {"BBS", "SYS", "OP"}) s << line << "\r\n";
  s << port << "\r\n"
    << speed << "\r\n0\r\nJOHN\r\nQ PUBLIC\r\nTOWN\r\n"
    << graphics << "\r\n 50 \r\n 45  \r\n";
  return s.str();
}

TEST_F(DropFolder, DorinfoNameComesFromTheNodeNumber) {
  // Both files are present, so reading DORINFO1.DEF by mistake would show as port 1 and 2400 baud.
  config_.nodeNumber = 3;
  Write("DORINFO1.DEF", Dorinfo("COM1", "2400 BAUD,N,8,1"));
  Write("DORINFO3.DEF", Dorinfo("COM2", "9600 BAUD,N,8,1"));
  ASSERT_EQ(Read(BbsType::kRbbs).kind, DropFileOutcome::Kind::kOk);
  EXPECT_EQ(config_.comPort, 2);
  EXPECT_EQ(caller_.baudRate, 9600);
  EXPECT_EQ(caller_.securityLevel, 50);  // " 50 " loses its spaces
  EXPECT_EQ(caller_.timeLimit, 45);
  // ReadDorinfo is not given the notice callback, so a DORINFO read announces nothing.
  EXPECT_TRUE(notices_.empty());
}

// Each name a BBS gives the file of nodes 1 to 35: the digit, the letter
// from A for node 10 (RBBS, QuickBBS), the number itself, and ENiGMA's 0 for
// node 10 and lower-case letters from a for node 11, in a folder of its own.
TEST_F(DropFolder, DorinfoNamesOfNodesOneToThirtyFive) {
  for (int node = 1; node <= 35; ++node) {
    // Node 10 ends up with DORINFO10.DEF, DORINFOA.DEF and dorinfo0.def; node 11 with
    // DORINFO11.DEF, DORINFOB.DEF and dorinfoa.def. The lower-case names also check that the
    // lookup ignores case.
    std::vector<std::string> names = {"DORINFO" + std::to_string(node) + ".DEF"};
    if (node >= 10)
      names.push_back(std::string("DORINFO") + static_cast<char>('A' + node - 10) + ".DEF");
    if (node == 10) names.push_back("dorinfo0.def");
    if (node >= 11)
      names.push_back(std::string("dorinfo") + static_cast<char>('a' + node - 11) + ".def");
    for (const std::string& name : names) {
      SCOPED_TRACE("node " + std::to_string(node) + ", " + name);
      // The folder has to hold one DORINFO file at a time: from node 11 on, the letter of the node
      // before is accepted only when no other DORINFO file lies beside it.
      fs::remove_all(dir_);
      fs::create_directories(dir_);
      // The port runs from 1 to 8, one digit because the reader takes the single character after
      // "COM". It differs from one node to the next, so a value left by the previous node would be
      // noticed.
      Write(name, Dorinfo("COM" + std::to_string(node % 8 + 1), "2400 BAUD,N,8,1"));
      config_.nodeNumber = static_cast<uint8_t>(node);
      ASSERT_EQ(Read(BbsType::kRbbs).kind, DropFileOutcome::Kind::kOk);
      EXPECT_EQ(config_.comPort, node % 8 + 1);
    }
  }
}

// In a folder the nodes share, each node takes its own file: ENiGMA's name
// for node 11 is node 10's usual one, so it never counts beside another.
TEST_F(DropFolder, DorinfoOfASharedFolderIsTheNodesOwn) {
  Write("DORINFO9.DEF", Dorinfo("COM1", "2400 BAUD,N,8,1"));
  Write("DORINFOA.DEF", Dorinfo("COM2", "2400 BAUD,N,8,1"));
  Write("DORINFOB.DEF", Dorinfo("COM3", "2400 BAUD,N,8,1"));
  // Node 9 goes by its digit, 10 by A and 11 by B. Each file has its own port, which tells whose
  // file was read.
  for (const auto& [node, port] : {std::pair{9, 1}, {10, 2}, {11, 3}}) {
    config_.nodeNumber = static_cast<uint8_t>(node);
    ASSERT_EQ(Read(BbsType::kQbbs).kind, DropFileOutcome::Kind::kOk) << node;
    EXPECT_EQ(config_.comPort, port) << node;
  }
  // Node 12 has no file of its own. DORINFOB.DEF is its last candidate, but with three DORINFO
  // files in the folder that name is refused, so node 12 does not get node 11's caller.
  config_.nodeNumber = 12;
  DropFileOutcome out = Read(BbsType::kQbbs);
  EXPECT_EQ(out.kind, DropFileOutcome::Kind::kFatal);
  // The message names the first candidate; the detail lists the three in the order they are tried.
  EXPECT_EQ(out.message, "Can't open DORINFOC.DEF");
  EXPECT_EQ(out.detail, "no DORINFOC.DEF, DORINFO12.DEF or DORINFOB.DEF in " + config_.dropPath);
}

TEST_F(DropFolder, DorinfoSpeedLineAndPort) {
  // The speed is cut one character before BAUD. In " LOCAL BAUD" BAUD is at index 7, so six
  // characters stay and the leading space goes, leaving "LOCAL". In "LOCALBAUD" it is at index 5
  // and the cut leaves "LOCA". Without BAUD the speed is empty and converts to 0, which means
  // local.
  struct Case {
    const char* port;
    const char* speed;
    uint16_t baud;
    bool local;
  } cases[] = {
      {"COM1", "2400 BAUD,N,8,1", 2400, false},
      {"COM1", "38400 baud,n,8,1", 38400, false},
      {"COM1", " 9600 BAUD,N,8,1", 9600, false},  // one leading space goes
      {"COM1", "LOCAL", 0, true},
      {"COM1", " LOCAL BAUD", 0, true},  // text "LOCAL"
      {"COM1", "LOCALBAUD", 0, true},    // text "LOCA"
      {"COM1", "38400", 0, true},        // a bare speed names no BAUD
      {"COM0", "2400 BAUD,N,8,1", 2400, true},
      {"CO", "2400 BAUD,N,8,1", 2400, true},  // no fourth character
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.port) + " / " + c.speed);
    Write("DORINFO1.DEF", Dorinfo(c.port, c.speed));
    // localMode and the speed must come from this row's file. Default settings look for
    // DORINFO1.DEF again.
    config_ = {};
    caller_ = {};
    config_.dropPath = dir_.string();
    ASSERT_EQ(Read(BbsType::kQbbs).kind, DropFileOutcome::Kind::kOk);
    EXPECT_EQ(caller_.baudRate, c.baud);
    EXPECT_EQ(caller_.localMode, c.local);
  }
}

TEST_F(DropFolder, DorinfoGraphicsValueAndColor1) {
  Write("DORINFO1.DEF", Dorinfo("COM1", "2400 BAUD", " 1 "));
  ASSERT_EQ(Read(BbsType::kQbbs).kind, DropFileOutcome::Kind::kOk);
  // The level is the file's number plus one, and one more with color1Mode: 1 gives 2 here and 3
  // below.
  EXPECT_EQ(caller_.graphicsLevel, 2);
  config_.color1Mode = true;
  ASSERT_EQ(Read(BbsType::kQbbs).kind, DropFileOutcome::Kind::kOk);
  EXPECT_EQ(caller_.graphicsLevel, 3);
  // The largest number wraps as a byte would (it once overflowed an int).
  Write("DORINFO1.DEF", Dorinfo("COM1", "2400 BAUD", "2147483647"));
  // 2147483647 + 1 + 1 is 0x80000001 in unsigned arithmetic, and its low byte is 1. Without
  // color1Mode below, the sum is 0x80000000 and the byte is 0.
  ASSERT_EQ(Read(BbsType::kQbbs).kind, DropFileOutcome::Kind::kOk);
  EXPECT_EQ(caller_.graphicsLevel, 1);
  config_.color1Mode = false;
  ASSERT_EQ(Read(BbsType::kQbbs).kind, DropFileOutcome::Kind::kOk);
  EXPECT_EQ(caller_.graphicsLevel, 0);
}

TEST_F(DropFolder, StdioCallerStaysRemoteWhateverTheDropFileSays) {
  Write("DORINFO1.DEF", Dorinfo("COM1", "38400"));  // ENiGMA's bare speed
  // ReadDorinfo still finds no BAUD and sets localMode; ReadBbsDropFile clears it afterwards
  // because the link is kStdio and the read succeeded.
  config_.linkKind = LinkKind::kStdio;
  ASSERT_EQ(Read(BbsType::kQbbs).kind, DropFileOutcome::Kind::kOk);
  EXPECT_FALSE(caller_.localMode);
}

TEST_F(DropFolder, DoorSysPortZeroIsLocalAndTheNameIsSplit) {
  std::vector<std::string> lines(20, "");
  // The reader drops "COM", then the character after the digit: "COM0:" becomes "0:" and then "0",
  // port 0, which makes the caller local.
  lines[0] = "COM0:";
  lines[4] = "0";
  lines[9] = "john q public";
  lines[14] = "10";
  lines[18] = "30";
  lines[19] = "NG";
  Write("door.sys", Lines(lines));  // WWIV 5 and Linux BBSes write lower case
  ASSERT_EQ(Read(BbsType::kDoorSys).kind, DropFileOutcome::Kind::kOk);
  EXPECT_TRUE(caller_.localMode);
  EXPECT_EQ(config_.comPort, 0);
  EXPECT_EQ(caller_.userFirstName, "JOHN");
  // SplitName puts what follows the first space into the last name and drops the spaces inside it.
  EXPECT_EQ(caller_.userLastName, "QPUBLIC");
  EXPECT_EQ(caller_.graphicsLevel, 1);
  EXPECT_EQ(caller_.timeLimit, 30);
  EXPECT_EQ(notices_, std::vector<std::string>{"Opening \"DOOR.SYS\"."});
}

TEST_F(DropFolder, ChainTxtSecondsLeftDropTheirFraction) {
  struct Case {
    const char* seconds;
    int16_t minutes;
  } cases[] = {{"3600.5", 60}, {"    2700.00", 45}, {"59", 0}, {"", 0}, {"65600", 1}};
  // The fraction is cut before the conversion, since text like "3600.5" is no whole number.
  // Seconds are then taken as 16 unsigned bits: 65600 becomes 64, and 64 / 60 is 1 minute. 59
  // seconds round down to 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    std::vector<std::string> lines(23, "");
    lines[15] = c.seconds;
    Write("CHAIN.TXT", Lines(lines));
    ASSERT_EQ(Read(BbsType::kWwiv).kind, DropFileOutcome::Kind::kOk);
    EXPECT_EQ(caller_.timeLimit, c.minutes);
  }
}

TEST_F(DropFolder, JumperGraphicsLines) {
  struct Case {
    const char* ibm;
    const char* ansi;
    uint8_t level;
  } cases[] = {{"TRUE", "FALSE", 2},
               {"TRUE", "TRUE", 3},
               {"FALSE", "TRUE", 3},
               {"FALSE", "FALSE", 1},
               {"true", "false", 1}};
  for (const Case& c : cases) {
    std::vector<std::string> lines(16, "1");
    lines[14] = c.ibm;
    lines[15] = c.ansi;
    Write("JUMPER.DAT", Lines(lines));
    ASSERT_EQ(Read(BbsType::kTwoAm).kind, DropFileOutcome::Kind::kOk);
    EXPECT_EQ(caller_.graphicsLevel, c.level) << c.ibm << " " << c.ansi;
  }
}

// A 128-byte PCBoard 14 record of spaces with the given bytes set.
std::string Pcb14(const std::map<int, std::string>& fields) {
  // Keys are offsets from 0. A replacement as long as the bytes it covers keeps the record at 128,
  // provided the field ends inside it.
  std::string r(128, ' ');
  for (const auto& [at, bytes] : fields) r.replace(at, bytes.size(), bytes);
  return r;
}

TEST_F(DropFolder, PcBoard14PortZeroIsLocal) {
  // The minutes are a little-endian pair at 109 and 110: 0x1E and 0 make 30. Their string needs an
  // explicit length because it holds a zero byte. The speed is not 0, so only the port can make
  // this caller local.
  Write("PCBOARD.SYS", Pcb14({{11, "Y"},
                              {13, "2400 "},
                              {25, "ann"},
                              {84, "ann lee"},
                              {109, std::string("\x1e\0", 2)},
                              {125, "0"}}));
  ASSERT_EQ(Read(BbsType::kPcb14).kind, DropFileOutcome::Kind::kOk);
  EXPECT_TRUE(caller_.localMode);
  EXPECT_EQ(caller_.baudRate, 2400);
  EXPECT_EQ(caller_.userFirstName, "ANN");
  EXPECT_EQ(caller_.userLastName, "LEE");
  EXPECT_EQ(caller_.timeLimit, 30);
  EXPECT_EQ(caller_.securityLevel, 50);
}

TEST_F(DropFolder, PcBoard14NameFieldsAndGraphicsByte) {
  // A full name without a space is the last name whole; an empty field keeps
  // one character.
  Write("PCBOARD.SYS",
        Pcb14({{11, "7"}, {13, "0    "}, {84, "PRINCEALEXANDERVONHABSBUR"}, {125, "2"}}));
  // The 25 letters fill the name field at 84 to its end, so no space is found to split at. The
  // fifteen blanks at 25 are trimmed down to one. Graphics byte 7 counts as plain.
  ASSERT_EQ(Read(BbsType::kPcb14).kind, DropFileOutcome::Kind::kOk);
  EXPECT_EQ(caller_.userFirstName, " ");
  EXPECT_EQ(caller_.userLastName, "PRINCEALEXANDERVONHABSBUR");
  EXPECT_EQ(caller_.graphicsLevel, 1);
  EXPECT_EQ(config_.comPort, 0);  // a speed of 0 clears the port
  EXPECT_TRUE(caller_.localMode);
}

// Bytes of an MBF single for whole numbers of seconds.
std::string Mbf(double value) {
  // Reverses MbfSingle for values of 0 and above. For 30, frexp gives 0.9375 and exponent 5; the
  // mantissa bits are 0xF00000, stored as 00 00 70 with exponent byte 133. Reading restores the
  // top bit and scales by 2 to the power 133 - 128 - 24, giving 30 again. Zero needs its own case
  // because an exponent byte of 0 is what marks it.
  if (value == 0) return std::string(4, '\0');
  int exponent = 0;
  double mantissa = std::frexp(value, &exponent);  // 0.5 <= m < 1
  auto bits = static_cast<uint32_t>(std::ldexp(mantissa, 24));
  std::string out(4, '\0');
  out[0] = static_cast<char>(bits & 0xFF);
  out[1] = static_cast<char>((bits >> 8) & 0xFF);
  // The top mantissa bit is implied in this format, and its place holds the sign. The mask drops
  // the bit and so leaves the number positive.
  out[2] = static_cast<char>((bits >> 16) & 0x7F);
  out[3] = static_cast<char>(exponent + 128);
  return out;
}

TEST_F(DropFolder, PcBoard12SpeedsNamesAndTime) {
  struct Case {
    const char* speed;
    uint16_t baud;
    bool local;
  } speeds[] = {{"1200", 1200, false}, {"19200", 19200, false}, {"2400", 2400, false},
                {"4800", 4800, false}, {"9600", 9600, false},   {"14400", 300, false},
                {"LOCAL", 300, true}};
  // The reader looks at the first two characters at most: "12" and "19" tell 1200 from 19200,
  // while "14" matches nothing and falls to 300. LOCAL also gets 300, with localMode set by its L.
  for (const Case& c : speeds) {
    SCOPED_TRACE(c.speed);
    std::string r(128, ' ');
    r.replace(10, std::string(c.speed).size(), c.speed);
    // Must come after the speed: a five-character speed starting at 10 reaches into byte 14, where
    // the name begins. The zero byte ends the first name, and the space in "LEE X" is dropped.
    r.replace(14, 9, std::string("ANN\0LEE X", 9));
    r.replace(56, 2, " 0");
    // Three four-byte numbers in a row: logon time at 72, seconds allowed at 76, time now at 80.
    r.replace(72, 12, Mbf(36000) + Mbf(5400) + Mbf(36000 + 60 * 20 + 31));
    Write("PCBOARD.SYS", r);
    ASSERT_EQ(Read(BbsType::kPcb12).kind, DropFileOutcome::Kind::kOk);
    EXPECT_EQ(caller_.baudRate, c.baud);
    EXPECT_EQ(caller_.localMode, c.local);
    EXPECT_EQ(caller_.userFirstName, "ANN");
    EXPECT_EQ(caller_.userLastName, "LEEX");
    EXPECT_EQ(caller_.graphicsLevel, 1);
    EXPECT_EQ(caller_.timeLimit, 69);  // (5400 - 1231) / 60 = 69.48
  }
}

TEST_F(DropFolder, PcBoard12TimeRoundsAndStaysInRange) {
  struct Case {
    double logon, allowed, now;
    int16_t minutes;
  } cases[] = {
      {0, 60000, 0, 255},          // 1000 minutes: capped
      {0, 30, 0, 1},               // half a minute rounds up
      {0, 0, 30, -1},              // and down, away from zero
      {0, 0, 3000000, INT16_MIN},  // -50000 minutes would wrap to 15536
      {0, 0, 1e30, INT16_MIN},     // beyond any integer
  };
  // Minutes are (allowed - (now - logon)) / 60. The upper cap is tested before rounding and the
  // lower bound after it, so the cast to 16 bits never sees a number that does not fit.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.now);
    std::string r(128, ' ');
    r.replace(72, 12, Mbf(c.logon) + Mbf(c.allowed) + Mbf(c.now));
    Write("PCBOARD.SYS", r);
    ASSERT_EQ(Read(BbsType::kPcb12).kind, DropFileOutcome::Kind::kOk);
    EXPECT_EQ(caller_.timeLimit, c.minutes);
  }
}

TEST_F(DropFolder, ShortPcBoardFileEndsWithCode100) {
  for (BbsType type : {BbsType::kPcb12, BbsType::kPcb14}) {
    // One byte under the record size. The lower-case name shows that the file was found and
    // refused for its length, since a file not found would give kFatal.
    Write("pcboard.sys", std::string(127, ' '));
    DropFileOutcome out = Read(type);
    EXPECT_EQ(out.kind, DropFileOutcome::Kind::kExit);
    EXPECT_EQ(out.exitCode, 100);
    EXPECT_NE(out.message.find("PCBOARD.SYS"), std::string::npos) << out.message;
  }
}

TEST_F(DropFolder, MissingFileGivesEachReadersMessage) {
  struct Case {
    BbsType type;
    const char* fatal;
    const char* notice;
  } cases[] = {
      {BbsType::kQbbs, "Can't open DORINFO1.DEF", nullptr},
      {BbsType::kPcb12, "Can't read system file PCBOARD.SYS", nullptr},
      {BbsType::kWwiv, "Error in opening \"Chain.txt\"", "Opening file \"Chain.txt\""},
      {BbsType::kPhoenix, "Error in opening \"info.bbs\"", "Opening file \"info.bbs\""},
      {BbsType::kWildcat, "Error in opening \"Callinfo.bbs\"", "Opening file \"Callinfo.bbs\"."},
      {BbsType::kPcb14, "... Unable to open pcboard.sys file...", nullptr},
      {BbsType::kDoorSys, "Cannot load DOOR.SYS", "Opening \"DOOR.SYS\"."},
      {BbsType::kSpitfire, "Cannot load SFDOORS.DAT", "Opening \"SFDOORS.DAT\"."},
      {BbsType::kTwoAm, "Cannot open JUMPER.DAT", "Opening JUMPER.DAT"},
      {BbsType::kDoor32, "Cannot load DOOR32.SYS", "Opening \"DOOR32.SYS\"."},
  };
  // Nothing is written to the folder, so each reader fails at its lookup. A nullptr notice marks
  // the readers that announce nothing; the others announce before they look, so the notice arrives
  // although the read fails.
  for (const Case& c : cases) {
    // Read appends, so without this the notices of earlier rows would still be in the list.
    notices_.clear();
    DropFileOutcome out = Read(c.type);
    EXPECT_EQ(out.kind, DropFileOutcome::Kind::kFatal);
    EXPECT_EQ(out.message, c.fatal);
    EXPECT_EQ(notices_, c.notice ? std::vector<std::string>{c.notice} : std::vector<std::string>{});
  }
}

TEST_F(DropFolder, ShortFileReadsMissingLinesAsEmpty) {
  // Speed, port, minutes, graphics and security lie past the end of these two lines. They read as
  // empty text and convert to 0, and port 0 makes the caller local.
  Write("SFDOORS.DAT", "1\r\nann lee\r\n");
  ASSERT_EQ(Read(BbsType::kSpitfire).kind, DropFileOutcome::Kind::kOk);
  EXPECT_EQ(caller_.userFirstName, "ANN");
  EXPECT_EQ(caller_.userLastName, "LEE");
  EXPECT_EQ(caller_.baudRate, 0);
  EXPECT_EQ(caller_.timeLimit, 0);
  EXPECT_TRUE(caller_.localMode);
  EXPECT_EQ(caller_.graphicsLevel, 1);
}

TEST_F(DropFolder, LineEndsLongLinesAndCtrlZ) {
  // LF-only lines, a 300-character name line cut at 255, and a DOS end of
  // file mark after which nothing counts.
  std::string longName = "ann " + std::string(296, 'x');
  Write("INFO.BBS", longName + "\n2400\n2\n25\nfalse\nX\n45\nTRUE\x1a" + "\nGARBAGE\n");
  ASSERT_EQ(Read(BbsType::kPhoenix).kind, DropFileOutcome::Kind::kOk);
  EXPECT_EQ(caller_.userFirstName, "ann");
  EXPECT_EQ(caller_.userLastName, std::string(251, 'x'));
  EXPECT_EQ(caller_.baudRate, 2400);
  EXPECT_EQ(config_.comPort, 2);
  EXPECT_FALSE(caller_.localMode);
  EXPECT_EQ(caller_.timeLimit, 45);
  EXPECT_EQ(caller_.graphicsLevel, 3);
}

TEST_F(DropFolder, LastLineEndingInCarriageReturnAlone) {
  Write("INFO.BBS", "ann lee\r\n2400\r\n2\r\n25\r\nFALSE\r\nX\r\n45\r\nTRUE\r");
  ASSERT_EQ(Read(BbsType::kPhoenix).kind, DropFileOutcome::Kind::kOk);
  // A carriage return left on the last line would make it differ from "TRUE" and give level 1.
  EXPECT_EQ(caller_.graphicsLevel, 3);
}

TEST_F(DropFolder, CarriageReturnsAloneEndLines) {
  // As an old Macintosh editor saves; a CR inside a line once stayed in it.
  Write("INFO.BBS", "ann lee\r2400\r2\r25\rFALSE\rX\r45\rTRUE\r");
  ASSERT_EQ(Read(BbsType::kPhoenix).kind, DropFileOutcome::Kind::kOk);
  EXPECT_EQ(caller_.userLastName, "lee");
  EXPECT_EQ(caller_.baudRate, 2400);
  EXPECT_EQ(caller_.timeLimit, 45);
  EXPECT_EQ(caller_.graphicsLevel, 3);
}

TEST_F(DropFolder, DropPathFromTheCommandLineIsFoundWhateverItsCase) {
  // The disk has Node1 and Door.Sys while the path says NODE1 and the reader asks for DOOR.SYS. On
  // a case-sensitive disk this works only because the folder is resolved one part at a time
  // without regard to case.
  fs::create_directories(dir_ / "Node1");
  std::vector<std::string> lines(20, "");
  lines[0] = "COM2:";
  lines[4] = "19200";
  Write("Node1/Door.Sys", Lines(lines));
  // /P upper-cases its value and appends a backslash.
  std::string upper = (dir_ / "NODE1").string();
  upper += "\\";
  config_.dropPath = upper;
  // The backslash is turned into a slash and stripped before the lookup; left in place, it would
  // be an ordinary character of the folder name on Linux.
  ASSERT_EQ(Read(BbsType::kDoorSys).kind, DropFileOutcome::Kind::kOk) << upper;
  EXPECT_EQ(config_.comPort, 2);
  EXPECT_EQ(caller_.baudRate, 19200);
}

TEST_F(DropFolder, Door32CommTypesEmulationAndNode) {
  struct Case {
    const char* comm;
    const char* handle;
    const char* emulation;
    bool local;
    int socket;
    uint8_t graphics;
  } cases[] = {
      {"2", "5", "1", false, 5, 3},
      {"2", "-1", "4", false, -1, 3},  // ENiGMA: a socket type with
                                       // no handle
      {"0", "0", "0", true, -1, 1},
      {"1", "7", "2", false, -1, 3},
      {"2", "9", "5", false, 9, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.comm) + " " + c.handle + " " + c.emulation);
    config_ = {};
    caller_ = {};
    config_.dropPath = dir_.string();
    Write("DOOR32.SYS", Lines({c.comm, c.handle, "38400", "BBS", "3", "Kim del Ortega", "Kim", "90",
                               "58", c.emulation, "4"}));
    ASSERT_EQ(Read(BbsType::kDoor32).kind, DropFileOutcome::Kind::kOk);
    EXPECT_EQ(caller_.localMode, c.local);
    EXPECT_EQ(config_.socketHandle, c.socket);
    EXPECT_EQ(caller_.graphicsLevel, c.graphics);
    EXPECT_EQ(caller_.userFirstName, "Kim");
    EXPECT_EQ(caller_.userLastName, "delOrtega");
    EXPECT_EQ(config_.nodeNumber, 4);
    EXPECT_EQ(caller_.securityLevel, 90);
    EXPECT_EQ(caller_.timeLimit, 58);
    EXPECT_EQ(caller_.baudRate, 38400);
  }
}

TEST_F(DropFolder, SpeedsOfTelnetBbsesAreKeptWhole) {
  // Every DOOR32.SYS and DOOR.SYS of a telnet BBS says 115200; 16 bits made
  // that 49664.
  struct Case {
    BbsType type;
    const char* file;
    std::string content;
    uint32_t baud;
  } cases[] = {
      {BbsType::kDoor32, "DOOR32.SYS",
       Lines({"2", "5", "115200", "BBS", "3", "Kim Ortega", "Kim", "90", "58", "1", "1"}), 115200},
      {BbsType::kDoorSys, "DOOR.SYS",
       Lines({"COM1:", "115200", "8", "1", "115200", "Y", "Y", "Y", "Y", "Kim Ortega"}), 115200},
      {BbsType::kRbbs, "DORINFO1.DEF", Dorinfo("COM1", "230400 BAUD,N,8,1"), 230400},
      {BbsType::kDoor32, "DOOR32.SYS", Lines({"2", "5", "2147483647", "BBS", "3", "Kim Ortega"}),
       2147483647u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    config_ = {};
    caller_ = {};
    config_.dropPath = dir_.string();
    Write(c.file, c.content);
    ASSERT_EQ(Read(c.type).kind, DropFileOutcome::Kind::kOk);
    EXPECT_EQ(caller_.baudRate, c.baud);
  }
}

TEST_F(DropFolder, Door32HandleGivesWayToTheHandleSwitch) {
  config_.socketHandle = 7;  // /H7
  Write("DOOR32.SYS",
        Lines({"2", "-1", "38400", "BBS", "3", "Kim Ortega", "Kim", "90", "58", "1", "1"}));
  ASSERT_EQ(Read(BbsType::kDoor32).kind, DropFileOutcome::Kind::kOk);
  EXPECT_EQ(config_.socketHandle, 7);
}

// WWIV 5 on Linux hands the caller's socket over with %H and writes
// door32.sys with LF line ends, comm type 0 and its handle, as its source
// writes the file. The socket given with /H is the caller; without one, or
// with a handle that is no open socket, comm type 0 stays a local logon.
TEST_F(DropFolder, Door32CommTypeZeroWithAHandedSocketIsRemote) {
  // Real descriptors are needed because HandedSocket decides by what the handle really is. The
  // pipe stands for a handle that is open but no socket.
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  const std::string handle = std::to_string(pair[0]);
  Write("door32.sys", "0\n" + handle + "\n38400\nWWIV 5.4\n1\nRob Wwiv\nRobW\n30\n3540\n1\n2\n");
  struct Case {
    const char* what;
    LinkKind link;
    int switchHandle;
    bool local;
  } cases[] = {
      {"/H names the socket", LinkKind::kSocket, pair[0], false},
      {"/H on a serial set-up", LinkKind::kSerial, pair[0], false},
      {"no /H", LinkKind::kSocket, -1, true},
      {"/H names a pipe", LinkKind::kSocket, pipe_ends[0], true},
      {"/H names nothing open", LinkKind::kSocket, 999, true},
  };
  // Link kind and handle are set again for each row, as config_ is kept between reads. The file
  // stays the same throughout, so the different results come from these two settings.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    config_.linkKind = c.link;
    config_.socketHandle = c.switchHandle;
    ASSERT_EQ(Read(BbsType::kDoor32).kind, DropFileOutcome::Kind::kOk);
    EXPECT_EQ(caller_.localMode, c.local);
    EXPECT_EQ(config_.socketHandle, c.switchHandle);
    EXPECT_EQ(caller_.userFirstName, "Rob");
    EXPECT_EQ(config_.nodeNumber, 2);
  }
  for (int fd : {pair[0], pair[1], pipe_ends[0], pipe_ends[1]}) close(fd);
}

TEST_F(DropFolder, NumbersFollowTheDoorsConversion) {
  struct Case {
    const char* text;
    int16_t value;
  } cases[] = {{"$1F", 31}, {"-5", -5},      {"+7", 7}, {"7x", 0},
               {"abc", 0},  {"70000", 4464}, {"", 0},   {"45 ", 0}};
  for (const Case& c : cases) {
    Write("CALLINFO.BBS", Lines({"A B", "", "", "1", c.text}));
    ASSERT_EQ(Read(BbsType::kWildcat).kind, DropFileOutcome::Kind::kOk);
    EXPECT_EQ(caller_.timeLimit, c.value) << c.text;
  }
}

}  // namespace
}  // namespace pewq
