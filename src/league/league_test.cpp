// pewleague's commands on real game folders, with the mailer played by
// moving files from one board's spool to the other's inbound.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "league/cli.h"
#include "league/names.h"
#include "league/packet.h"
#include "state/store.h"
#include "tests/support/files.h"

namespace pewq::league {
namespace {

using pewq::testing::ReadBytes;
using pewq::testing::TempDir;
using pewq::testing::WriteBytes;

// Exit code and the two streams are kept apart, since the tests look for reports in out and for
// the reason of a refusal in err.
struct CliRun {
  int code;
  std::string out;
  std::string err;
};

// The last word of a command's output: the public key.
std::string LastWord(const std::string& text) {
  // Extraction skips whitespace, so a trailing newline does no harm; text without a word gives an
  // empty string. SetUpLeague relies on create, keygen and join printing the key as their last
  // word.
  std::istringstream in(text);
  std::string word, last;
  while (in >> word) last = word;
  return last;
}

// Each Do is a whole command line put through RunLeague, so what one command leaves for the next
// lies in the board's folders. Both boards share dir_ and the clock in now_.
class LeagueCli : public ::testing::Test {
 protected:
  struct BoardFolders {
    std::filesystem::path game, outbound, inbound;
  };

  static void SetUpTestSuite() { ASSERT_TRUE(InitCrypto()); }

  // Builds a board with a saved game but no league; create or join adds that later.
  BoardFolders MakeBoard(const std::string& name, const std::string& handle) {
    BoardFolders b{dir_.path() / name / "game", dir_.path() / name / "outbound",
                   dir_.path() / name / "inbound"};
    for (const auto& p : {b.game, b.outbound, b.inbound}) std::filesystem::create_directories(p);
    GameState game;
    // Every slot gets a fresh record first, so slot 2 is the one player a named board has, and
    // standings hold one line per such board.
    for (PlayerRecord& r : game.roster.players) r = FreshPlayerRecord(FreshSource::kSetup);
    game.absence.purgeAfterDays = 30;
    if (!handle.empty()) {
      PlayerRecord& p = game.roster.At(2);
      p.realName = "SOME CALLER";
      p.handle = handle;
      p.street = 12;
      p.churchStreet = 12;
      p.members = 40;
      // 2500.5 has an exact binary form, so it comes back from Real48 unchanged and the JSON check
      // can compare for equality.
      p.cash = Real48::FromDouble(2500.5);
    }
    const StateStatus s = GameStore(b.game).Commit([&](Transaction& t) {
      t.state() = game;
      t.RewriteAll();
      return Decision::kWrite;
    });
    // An ASSERT cannot be used here, because gtest's fatal checks need a function that returns
    // void.
    EXPECT_TRUE(s.ok) << s.Describe();
    return b;
  }

  CliRun Do(const std::filesystem::path& game, std::vector<std::string> args) {
    std::vector<std::string> all = {"pewleague", "--game", game.string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<const char*> argv;
    // The pointers lead into the strings of all, so argv is filled only once all has stopped
    // growing; a reallocation would leave them dangling. Both vectors outlive the RunLeague call.
    for (const std::string& a : all) argv.push_back(a.c_str());
    std::ostringstream out, err;
    LeagueOptions options;
    // Each reading is one higher than the last, across commands and boards alike: the first gives
    // 1741900001, the next 1741900002. The day stays the same however often the clock is read.
    options.clock = [this] { return Moment{++now_, "2025-03-14"}; };
    // The defaults are 60 seconds here and 10 seconds for busyWait; the short waits make a lock
    // that stays held fail a test quickly instead of stalling it.
    options.runLockWait = std::chrono::milliseconds(500);
    options.busyWait = std::chrono::milliseconds(200);
    const int code = RunLeague(static_cast<int>(argv.size()), argv.data(), out, err, options);
    return {code, out.str(), err.str()};
  }

  // The mailer: every copy named in from's flow files lands in to's inbound.
  void Carry(const BoardFolders& from, const BoardFolders& to) {
    for (const auto& flow : std::filesystem::directory_iterator(from.outbound)) {
      // Other files in the outbound are left where they are; only flow files list copies to send.
      if (flow.path().extension() != ".flo") continue;
      const std::vector<uint8_t> bytes = ReadBytes(flow.path());
      std::istringstream lines(std::string(bytes.begin(), bytes.end()));
      for (std::string line; std::getline(lines, line);) {
        // The first character of a flow line is the mailer's directive for the file, so the path
        // starts at the second. An empty line would make substr throw.
        const std::filesystem::path copy = line.substr(1);
        // The copy is moved, not duplicated, which works because both folders lie under dir_ and
        // so on one file system.
        std::filesystem::rename(copy, to.inbound / copy.filename());
      }
      // The flow file goes once its copies have moved; left behind, it would name missing files
      // and the next Carry would throw on the rename.
      std::filesystem::remove(flow.path());
    }
  }

  // A hub and one member, welcomed.
  void SetUpLeague() {
    // The order follows the keys: join needs the one create prints, and node add needs the one
    // keygen prints. No scan has run when this returns, so tests that need the member welcomed
    // start with the hub's scan, Carry and the member's toss.
    hub_ = MakeBoard("hub", "Brother Hub");
    a_ = MakeBoard("a", "Sister Emma");
    const CliRun created =
        Do(hub_.game, {"create", "--league", "77", "--name", "Pew League", "--address",
                       "77:1/1@pewnet", "--outbound", hub_.outbound.string(), "--inbound",
                       hub_.inbound.string(), "--bbs", "Hub BBS"});
    ASSERT_EQ(created.code, 0) << created.err;
    hub_key_ = LastWord(created.out);
    const CliRun keygen = Do(a_.game, {"keygen"});
    ASSERT_EQ(keygen.code, 0) << keygen.err;
    a_key_ = LastWord(keygen.out);
    const CliRun joined =
        Do(a_.game, {"join", "--league", "77", "--node", "2", "--address", "77:1/2@pewnet", "--hub",
                     "77:1/1@pewnet", "--hub-key", hub_key_, "--outbound", a_.outbound.string(),
                     "--inbound", a_.inbound.string()});
    ASSERT_EQ(joined.code, 0) << joined.err;
    // Join prints the key that keygen made, which shows that it took up the existing key rather
    // than making another.
    EXPECT_EQ(LastWord(joined.out), a_key_);
    const CliRun added = Do(hub_.game, {"node", "add", "2", "--address", "77:1/2@pewnet", "--bbs",
                                        "Member A", "--key", a_key_});
    ASSERT_EQ(added.code, 0) << added.err;
  }

  TempDir dir_;
  // gtest builds a new fixture for each test, so the clock starts from this value again and no
  // test depends on another's readings.
  int64_t now_ = 1741900000;
  BoardFolders hub_, a_;
  std::string hub_key_, a_key_;
};

// The hub must scan first: its packet welcomes the member, and until that is tossed the member's
// own scan sends nothing. Only then do standings travel back, and a second hub scan carries the
// acknowledgement.
TEST_F(LeagueCli, StandingsGoFromMemberToHubByMail) {
  SetUpLeague();
  ASSERT_EQ(Do(hub_.game, {"scan"}).code, 0);
  Carry(hub_, a_);
  ASSERT_EQ(Do(a_.game, {"toss"}).code, 0);
  ASSERT_EQ(Do(a_.game, {"scan"}).code, 0);
  Carry(a_, hub_);
  ASSERT_EQ(Do(hub_.game, {"toss"}).code, 0);

  const CliRun standings = Do(hub_.game, {"standings", "--json"});
  ASSERT_EQ(standings.code, 0) << standings.err;
  const nlohmann::json j = nlohmann::json::parse(standings.out);
  ASSERT_EQ(j["players"].size(), 2u);
  // Street 12 for both: board order, the hub first.
  EXPECT_EQ(j["players"][0]["handle"], "Brother Hub");
  EXPECT_EQ(j["players"][1]["handle"], "Sister Emma");
  EXPECT_EQ(j["players"][1]["board"], "Member A");
  EXPECT_EQ(j["players"][1]["cash"], 2500.5);
  EXPECT_EQ(j["players"][1]["members"], 40);
  // Toss removes the packets it has taken in, so a second toss would not meet them again.
  EXPECT_TRUE(std::filesystem::is_empty(hub_.inbound));

  // The bulletin, in the style of Pewn.blt.
  const std::vector<uint8_t> blt = ReadBytes(hub_.game / kLeagueBulletinFile);
  const std::string bulletin(blt.begin(), blt.end());
  EXPECT_NE(bulletin.find("                      PEWQUEST LEAGUE BULLETIN"), std::string::npos);
  // The bulletin rounds cash to whole dollars, so 2500.5 reads 2501 here while the JSON keeps the
  // half. Lines end in CR LF.
  EXPECT_NE(
      bulletin.find("  2           Sister Emma      0 RL  $   2501  Church at 12nd  Member A\r\n"),
      std::string::npos)
      << bulletin;

  // The member waits for the hub's acknowledgement; the hub then sends it.
  EXPECT_NE(Do(a_.game, {"status"}).out.find("to node 1: 1 packets since"), std::string::npos);
  ASSERT_EQ(Do(hub_.game, {"scan"}).code, 0);
  Carry(hub_, a_);
  ASSERT_EQ(Do(a_.game, {"toss"}).code, 0);
  // The same member listed one packet to node 1 before the hub's second scan; tossing the
  // acknowledgement is what empties the list.
  const nlohmann::json status = nlohmann::json::parse(Do(a_.game, {"status", "--json"}).out);
  EXPECT_TRUE(status["waiting"].empty()) << status.dump();
  EXPECT_TRUE(status["welcomed"]);
  EXPECT_TRUE(status["problems"].empty()) << status.dump();
}

TEST_F(LeagueCli, KeysStayInTheirFile) {
  SetUpLeague();
  struct stat st {};
  // lstat looks at the name itself, so a symbolic link put there would not pass with its target's
  // mode and size.
  ASSERT_EQ(lstat((a_.game / kKeyFile).c_str(), &st), 0);
  // The mask drops the file type bits, leaving the permissions: read and write for the owner,
  // nothing for group or others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 64);

  // Never over an existing key without the flag; the refusal names the
  // public key so the sysop can send it again.
  const CliRun again = Do(a_.game, {"keygen"});
  EXPECT_EQ(again.code, 1);
  EXPECT_NE(again.err.find(a_key_), std::string::npos) << again.err;

  // The secret half is in no file the door or a web export reads.
  const std::vector<uint8_t> secret = ReadBytes(a_.game / kKeyFile);
  const std::vector<uint8_t> seed(secret.begin(), secret.begin() + 32);
  // This exchange makes both boards write their databases, logs and packets before the search, so
  // there is something to find the seed in. The search then covers both boards' trees, spools and
  // mail folders included.
  ASSERT_EQ(Do(hub_.game, {"scan"}).code, 0);
  Carry(hub_, a_);
  ASSERT_EQ(Do(a_.game, {"toss"}).code, 0);
  ASSERT_EQ(Do(a_.game, {"scan"}).code, 0);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.path())) {
    if (!entry.is_regular_file() || entry.path().filename() == kKeyFile) continue;
    const std::vector<uint8_t> bytes = ReadBytes(entry.path());
    EXPECT_EQ(std::search(bytes.begin(), bytes.end(), seed.begin(), seed.end()), bytes.end())
        << entry.path();
  }
  const CliRun replaced = Do(a_.game, {"keygen", "--replace-key"});
  EXPECT_EQ(replaced.code, 0) << replaced.err;
  // a_key_ still holds the key the hub was given for node 2, so the new one must differ from it.
  EXPECT_NE(LastWord(replaced.out), a_key_);
  // A member now signing with a key the league does not know is told so.
  EXPECT_NE(Do(a_.game, {"status"}).out.find("is not the key this board joined with"),
            std::string::npos);
}

TEST_F(LeagueCli, RefusesWhatIsWrongWithClearExitCodes) {
  const BoardFolders b = MakeBoard("b", "");
  const std::string out = b.outbound.string(), in = b.inbound.string();
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* err;
  };
  // All cases run in turn on the same game folder, which has no league. A refused create or join
  // must leave no database, or the later scan and status would not answer 66; the check after the
  // loop confirms it.
  const Case cases[] = {
      {{"create", "--league", "7", "--name", "L", "--address", "77:1", "--outbound", out,
        "--inbound", in},
       1,
       "is not an FTN address"},
      {{"create", "--league", "7", "--name", "L", "--address", "7:1/1", "--outbound", "/nope",
        "--inbound", in},
       1,
       "the outbound /nope is not a folder"},
      {{"create", "--league", "7", "--name", "L\x1b[2J", "--address", "7:1/1", "--outbound", out,
        "--inbound", in},
       1,
       "control character"},
      {{"create", "--league", "7", "--name", "L", "--address", "7:1/1", "--outbound", out,
        "--inbound", in, "--edition", "kids"},
       1,
       "general or adult"},
      {{"join", "--league", "7", "--node", "1", "--address", "7:1/1", "--hub", "7:1/1", "--hub-key",
        std::string(64, 'a'), "--outbound", out, "--inbound", in},
       1,
       "a member's node is 2 to 4095"},
      {{"join", "--league", "7", "--node", "2", "--address", "7:1/2", "--hub", "7:1/1", "--hub-key",
        "abc", "--outbound", out, "--inbound", in},
       1,
       "64 hex digits"},
      {{"scan"}, 66, "no league in"},
      {{"status"}, 66, "no league in"},
      {{"frobnicate"}, 2, ""},
      {{"node", "add", "2"}, 2, ""},
  };
  for (const Case& c : cases) {
    const CliRun r = Do(b.game, c.args);
    EXPECT_EQ(r.code, c.code) << c.args[0] << ": " << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
  EXPECT_FALSE(std::filesystem::exists(b.game / kDatabaseFile));

  // dir_ itself only holds the boards' folders, so it has no game in it.
  const CliRun not_game = Do(dir_.path(), {"keygen"});
  EXPECT_EQ(not_game.code, 66);
  EXPECT_NE(not_game.err.find("is not a game folder"), std::string::npos) << not_game.err;

  // A symlink at the database's name is refused, never followed.
  SetUpLeague();
  // The link leads to the member's own intact database, so the refusal can come only from the link
  // and not from damaged contents.
  std::filesystem::rename(a_.game / kDatabaseFile, dir_.path() / "elsewhere.db");
  std::filesystem::create_symlink(dir_.path() / "elsewhere.db", a_.game / kDatabaseFile);
  const CliRun linked = Do(a_.game, {"status"});
  EXPECT_EQ(linked.code, 66);
  EXPECT_NE(linked.err.find("symbolic link"), std::string::npos) << linked.err;
  EXPECT_EQ(Do(a_.game, {"toss"}).code, 66);

  EXPECT_EQ(
      Do(hub_.game, {"node", "add", "2", "--address", "77:1/2", "--bbs", "X", "--key", a_key_})
          .code,
      1);  // node 2 is in the league already
  EXPECT_EQ(Do(hub_.game, {"node", "remove", "9"}).code, 1);
}

TEST_F(LeagueCli, TossTakesOnlyOurFilesAndSetsAsideTheBad) {
  SetUpLeague();
  ASSERT_EQ(Do(hub_.game, {"scan"}).code, 0);
  Carry(hub_, a_);
  // The inbound is shared with the board's other mail: never touched.
  WriteBytes(a_.inbound / "0001a2b3.pkt", {'m', 'a', 'i', 'l'});
  WriteBytes(a_.inbound / "echomail.su0", {'x'});
  // The name fits a packet, but nine bytes are far too few for one, so toss has to judge it by its
  // contents.
  WriteBytes(a_.inbound / "deadbeef.pwl", {'P', 'E', 'W', 'Q', 'L', 'E', 'A', 'G', 1});
  std::filesystem::create_symlink(a_.game / kKeyFile, a_.inbound / "00000001.pwl");
  // Bad files do not fail the command: it sets them aside, takes in the hub's packet and still
  // returns 0.
  ASSERT_EQ(Do(a_.game, {"toss"}).code, 0);
  EXPECT_EQ(ReadBytes(a_.inbound / "0001a2b3.pkt"), (std::vector<uint8_t>{'m', 'a', 'i', 'l'}));
  EXPECT_TRUE(std::filesystem::exists(a_.inbound / "echomail.su0"));
  EXPECT_FALSE(std::filesystem::exists(a_.inbound / "deadbeef.pwl"));
  // is_symlink asks about the name itself; exists would follow the link and answer for the key
  // file instead.
  EXPECT_FALSE(std::filesystem::is_symlink(a_.inbound / "00000001.pwl"));

  const CliRun status = Do(a_.game, {"status"});
  EXPECT_NE(status.out.find("Set aside (2"), std::string::npos) << status.out;
  EXPECT_NE(status.out.find("deadbeef.pwl: damaged: it"), std::string::npos) << status.out;
  EXPECT_NE(status.out.find("00000001.pwl: a symbolic link, not a packet"), std::string::npos)
      << status.out;
  // The key file the link pointed at is whole, and the damaged file is kept.
  EXPECT_EQ(ReadBytes(a_.game / kKeyFile).size(), 64u);
  std::size_t kept = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(a_.game / kAsideFolder))
    ++kept;
  // One entry for the damaged file and one for the link; the hub's good packet is not among them.
  EXPECT_EQ(kept, 2u);
  const std::string log = [&] {
    const std::vector<uint8_t> b = ReadBytes(a_.game / kLogFile);
    return std::string(b.begin(), b.end());
  }();
  EXPECT_NE(log.find("deadbeef.pwl: set aside: damaged"), std::string::npos) << log;
}

TEST_F(LeagueCli, ShowSaysWhetherTheSignatureHolds) {
  SetUpLeague();
  ASSERT_EQ(Do(a_.game, {"scan"}).code, 0);  // not welcomed yet: nothing
  ASSERT_EQ(Do(hub_.game, {"scan"}).code, 0);
  std::filesystem::path packet;
  // Carry has not run, so the hub's packets are still in its spool. Directory order is not fixed,
  // but whichever entry comes last will do, as the hub signed it.
  for (const auto& e : std::filesystem::directory_iterator(hub_.game / kSpoolFolder))
    packet = e.path();
  ASSERT_FALSE(packet.empty());
  CliRun shown = Do(a_.game, {"show", packet.string()});
  EXPECT_EQ(shown.code, 0) << shown.err;
  EXPECT_NE(shown.out.find("Signature: holds for node 1's key"), std::string::npos) << shown.out;

  std::vector<uint8_t> bytes = ReadBytes(packet);
  // Flipping one bit keeps the length and layout, so the packet can still be read and only the
  // signature fails. Show then returns 65 but still prints its JSON.
  bytes[30] ^= 1;  // the sequence number
  WriteBytes(dir_.path() / "tampered.pwl", bytes);
  shown = Do(a_.game, {"show", (dir_.path() / "tampered.pwl").string(), "--json"});
  EXPECT_EQ(shown.code, 65);
  EXPECT_EQ(nlohmann::json::parse(shown.out)["signature"], false);

  // Cut to 40 bytes, the packet fails before its signature can matter: the same exit code, but a
  // different message.
  bytes.resize(40);
  WriteBytes(dir_.path() / "short.pwl", bytes);
  shown = Do(a_.game, {"show", (dir_.path() / "short.pwl").string()});
  EXPECT_EQ(shown.code, 65);
  EXPECT_NE(shown.out.find("Not a valid packet: it is too short"), std::string::npos) << shown.out;
}

}  // namespace
}  // namespace pewq::league
