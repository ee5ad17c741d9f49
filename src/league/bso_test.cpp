/*
 * Checks the mailer's folder functions with real files in temporary folders: addresses, flow file
 * names, attaching under the .bsy lock, and taking files from the inbound. The attach tests share
 * a fixture whose hub, 77:1/1, maps to 00010001.flo and 00010001.bsy, and they play the mailer by
 * writing those files themselves. Steps within a test build on each other, since later calls find
 * the spool, flow file or lock as the earlier ones left them.
 */
#include "league/bso.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "tests/support/files.h"

namespace pewq::league {
namespace {

using pewq::testing::ReadBytes;
using pewq::testing::TempDir;
using pewq::testing::WriteBytes;

std::string ReadText(const std::filesystem::path& path) {
  const std::vector<uint8_t> bytes = ReadBytes(path);
  return {bytes.begin(), bytes.end()};
}

TEST(FtnAddress, ParsesAndRefuses) {
  const std::optional<FtnAddress> a = ParseFtnAddress("77:1/2@pewnet");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->zone, 77);
  EXPECT_EQ(a->net, 1);
  EXPECT_EQ(a->node, 2);
  EXPECT_EQ(a->domain, "pewnet");
  EXPECT_EQ(FormatFtnAddress(*ParseFtnAddress("2:5020/1042.7")), "2:5020/1042.7");
  for (const char* bad : {"", "1/2", "77:1", "77:/2", "0:1/2", "77:1/2@", "77:1/2@a b", "77:1/x",
                          "77:99999/1", "77:1/2.", "-1:1/2", "77:1/2@../etc"}) {
    EXPECT_FALSE(ParseFtnAddress(bad)) << bad;
  }
}

// Names are in hex: net 5020 is 139c and node 1042 is 0412, four digits each. Zone 77 is not the
// default zone 2, so its folder gets the suffix .04d. A point has a folder of its own, named after
// its node, and its number fills eight digits.
TEST(Outbound, NamesFlowFilesAsTheMailerDoes) {
  OutboundOptions options;
  options.outbound = "/ftn/outbound";
  options.defaultZone = 2;
  struct Case {
    const char* address;
    const char* flow;
  };
  const Case cases[] = {
      {"2:5020/1042", "/ftn/outbound/139c0412.flo"},
      {"77:1/2@pewnet", "/ftn/outbound.04d/00010002.flo"},
      {"2:5020/1042.7", "/ftn/outbound/139c0412.pnt/00000007.flo"},
  };
  for (const Case& c : cases) {
    const FlowPaths paths = FlowPathsFor(options, *ParseFtnAddress(c.address));
    EXPECT_EQ(paths.flow.string(), c.flow);
    EXPECT_EQ(paths.busy.extension(), ".bsy");
    EXPECT_EQ(paths.busy.parent_path(), paths.flow.parent_path());
  }
}

class AttachTest : public ::testing::Test {
 protected:
  void SetUp() override {
    options_.outbound = dir_.path() / "outbound";
    options_.defaultZone = 77;
    options_.spool = dir_.path() / "spool";
    // The default wait of 10 seconds would be spent in full by each attempt against a held lock.
    options_.busyWait = std::chrono::milliseconds(300);
    std::filesystem::create_directories(options_.outbound);
    std::filesystem::create_directories(options_.spool);
  }

  TempDir dir_;
  OutboundOptions options_;
  FtnAddress hub_ = *ParseFtnAddress("77:1/1@pewnet");
};

TEST_F(AttachTest, CopiesThenFlowLinesUnderTheBusyLock) {
  std::vector<Attachment> a = {{{1, 2, 3}, "00200001.pwl", "", ""},
                               {{4, 5}, "00200002.pwl", "", ""}};
  // The mailer's flow file for the hub holds a line of other mail, unended.
  WriteBytes(options_.outbound / "00010001.flo", {'^', '/', 'm', 'a', 'i', 'l'});
  const AttachResult r = Attach(options_, hub_, a);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(ReadBytes(options_.spool / "00200001.pwl"), (std::vector<uint8_t>{1, 2, 3}));
  const std::string spool = std::filesystem::absolute(options_.spool).string();
  // The mailer's line had no newline, so one must be added before ours; otherwise both paths would
  // run together into one name.
  EXPECT_EQ(ReadText(options_.outbound / "00010001.flo"),
            "^/mail\n^" + spool + "/00200001.pwl\n^" + spool + "/00200002.pwl\n");
  EXPECT_FALSE(std::filesystem::exists(options_.outbound / "00010001.bsy"));

  // A resend whose copy the mailer has not taken yet reuses it, once.
  std::vector<Attachment> again = {{{1, 2, 3}, "00200003.pwl", "00200001.pwl", ""}};
  ASSERT_TRUE(Attach(options_, hub_, again).ok);
  EXPECT_EQ(again[0].name, "00200001.pwl");
  EXPECT_FALSE(std::filesystem::exists(options_.spool / "00200003.pwl"));
  EXPECT_EQ(ReadText(options_.outbound / "00010001.flo"),
            "^/mail\n^" + spool + "/00200001.pwl\n^" + spool + "/00200002.pwl\n");
}

TEST_F(AttachTest, WaitsForTheMailerAndSaysWhenItsLockIsStale) {
  const std::filesystem::path busy = options_.outbound / "00010001.bsy";
  WriteBytes(busy, {'1'});
  std::vector<Attachment> a = {{{1}, "00200001.pwl", "", ""}};
  AttachResult r = Attach(options_, hub_, a);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.busy);
  EXPECT_EQ(r.error.find("over"), std::string::npos) << r.error;
  EXPECT_FALSE(std::filesystem::exists(options_.outbound / "00010001.flo"));
  EXPECT_TRUE(std::filesystem::exists(busy));  // never stolen

  // Old enough to be a crashed mailer's: named as such, still left alone.
  const std::filesystem::file_time_type old =
      std::filesystem::file_time_type::clock::now() - std::chrono::hours(2);
  // Two hours is past the default staleBusy of 3600 seconds, which the message gives as 60
  // minutes.
  std::filesystem::last_write_time(busy, old);
  r = Attach(options_, hub_, a);
  EXPECT_TRUE(r.busy);
  EXPECT_NE(r.error.find("over 60 minutes old"), std::string::npos) << r.error;
  EXPECT_TRUE(std::filesystem::exists(busy));

  // Freed while we wait: attached.
  std::thread mailer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::filesystem::remove(busy);
  });
  // The lock goes after about 100 ms, so a wait of 3 seconds leaves room for a slow machine.
  options_.busyWait = std::chrono::milliseconds(3000);
  r = Attach(options_, hub_, a);
  // Joined before busy goes out of scope; a std::thread destroyed while still joinable ends the
  // program.
  mailer.join();
  EXPECT_TRUE(r.ok) << r.error;
}

TEST_F(AttachTest, NeverWritesThroughASymlink) {
  const std::filesystem::path target = dir_.path() / "target";
  WriteBytes(target, {'x'});
  std::filesystem::create_symlink(target, options_.outbound / "00010001.flo");
  std::vector<Attachment> a = {{{1}, "00200001.pwl", "", ""}};
  EXPECT_FALSE(Attach(options_, hub_, a).ok);
  EXPECT_EQ(ReadText(target), "x");
  // Wherever the refusal comes, no lock may stay behind, or the mailer would be shut out of this
  // address.
  EXPECT_FALSE(std::filesystem::exists(options_.outbound / "00010001.bsy"));
}

// The table fixes the limits: a stem of eight characters passes and nine does not, a dot in the
// stem is refused, and the mailer's suffix must be digits, where two pass and seven do not.
TEST(Inbound, TakesOnlyOurFiles) {
  struct Case {
    const char* name;
    bool ours;
  };
  const Case cases[] = {
      {"00200001.pwl", true},    {"00200001.PWL", true},          {"00200001.pwl.1", true},
      {"a.pwl", true},           {"00200001.pwl.12", true},       {"123456789.pwl", false},
      {".pwl", false},           {"00200001.pkt", false},         {"00200001.pwl.", false},
      {"00200001.pwl.x", false}, {"00200001.pwlx", false},        {"0020.0001.pwl", false},
      {"00200001.su0", false},   {"00200001.pwl.1234567", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsPacketName(c.name), c.ours) << c.name;
}

TEST(Inbound, ReadsOnlyPlainFilesOfBoundedSize) {
  TempDir dir;
  WriteBytes(dir.path() / "a.pwl", {1, 2, 3});
  WriteBytes(dir.path() / "big.pwl", std::vector<uint8_t>(101, 0));
  std::filesystem::create_symlink(dir.path() / "a.pwl", dir.path() / "link.pwl");
  std::filesystem::create_directory(dir.path() / "dir.pwl");
  // Opening a FIFO for reading normally blocks until a writer comes, and none does here, so a
  // plain open would hang the test.
  ASSERT_EQ(mkfifo((dir.path() / "fifo.pwl").c_str(), 0600), 0);

  EXPECT_EQ(ReadInboundFile(dir.path() / "a.pwl", 100).bytes, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_NE(ReadInboundFile(dir.path() / "big.pwl", 100).problem.find("too big"),
            std::string::npos);
  EXPECT_EQ(ReadInboundFile(dir.path() / "link.pwl", 100).problem, "a symbolic link, not a packet");
  EXPECT_EQ(ReadInboundFile(dir.path() / "dir.pwl", 100).problem, "not a plain file");
  EXPECT_EQ(ReadInboundFile(dir.path() / "fifo.pwl", 100).problem, "not a plain file");  // no hang
  EXPECT_TRUE(ReadInboundFile(dir.path() / "gone.pwl", 100).vanished);

  std::string error;
  const std::string kept =
      MoveAside(dir.path() / "link.pwl", dir.path() / "aside", "stamp", std::nullopt, error);
  EXPECT_EQ(kept, "stamp-link.pwl") << error;
  // The link itself was moved, not what it points to: a.pwl stays in place with its bytes.
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "aside" / kept));
  EXPECT_EQ(ReadBytes(dir.path() / "a.pwl"), (std::vector<uint8_t>{1, 2, 3}));
  // A second file of the same name comes with the same stamp: stamp-link.pwl is taken, so -1 is
  // added and the file kept earlier is not replaced.
  WriteBytes(dir.path() / "link.pwl", {9});
  EXPECT_EQ(MoveAside(dir.path() / "link.pwl", dir.path() / "aside", "stamp", std::nullopt, error),
            "stamp-link.pwl-1");
}

}  // namespace
}  // namespace pewq::league
