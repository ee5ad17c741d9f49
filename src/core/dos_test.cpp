/*
 * Checks the DOS rules for letter case, numbers, text lines and file names, mostly by tables of
 * cases run in a loop, with the failing case named in the message. The file tests make real files
 * in a temporary folder.
 */
#include "core/dos.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace pewq {
namespace {

namespace fs = std::filesystem;

// "{" comes right after "z" in ASCII and guards the upper edge of the range; the bytes above 127
// must come back unchanged.
TEST(UpperAscii, OnlyAToZ) {
  EXPECT_EQ(UpperAscii("john q. public-\x82\x87{}"), "JOHN Q. PUBLIC-\x82\x87{}");
  EXPECT_EQ(UpperAscii('z'), 'Z');
  EXPECT_EQ(UpperAscii('\xE9'), '\xE9');
}

TEST(ParseWholeNumber, DecimalOrHexTheWholeTextAndBothWidths) {
  struct Case {
    const char* text;
    bool number;
    bool fits32;
    int32_t value32;
    int16_t low16;
  };
  // low16 is the value modulo 65536, read as signed: 70000 - 65536 = 4464, and 2147483647 ends in
  // 16 one bits, so -1. The last case is already too big when its letter comes, and must still be
  // no number.
  const Case cases[] = {
      {"0", true, true, 0, 0},
      {"  +12", true, true, 12, 12},
      {"-5", true, true, -5, -5},
      {"$1F", true, true, 31, 31},
      {"$1e", true, true, 30, 30},
      {"-$10", true, true, -16, -16},
      {"70000", true, true, 70000, 4464},
      {"65566", true, true, 65566, 30},
      {"$FFFFFFFF", true, true, -1, -1},
      {"2147483647", true, true, INT32_MAX, -1},
      {"-2147483648", true, true, INT32_MIN, 0},
      // Past 32 bits the door reads 0; a 16-bit program still keeps the
      // low bits of the whole value.
      {"2147483648", true, false, 0, 0},
      {"4294967326", true, false, 0, 30},
      {"-$80000000", true, false, 0, 0},
      {"$100000000", true, false, 0, 0},
      {"99999999999999999999999", true, false, 0, -1},  // low 16 bits all ones
      {"", false, false, 0, 0},
      {"   ", false, false, 0, 0},
      {"-", false, false, 0, 0},
      {"$", false, false, 0, 0},
      {"12 ", false, false, 0, 0},
      {"7x", false, false, 0, 0},
      {"1e2", false, false, 0, 0},
      {"$G1", false, false, 0, 0},
      {"$-1", false, false, 0, 0},
      {"\t5", false, false, 0, 0},
      {"99999999999x", false, false, 0, 0},
  };
  for (const Case& c : cases) {
    const std::optional<WholeNumber> n = ParseWholeNumber(c.text);
    // ASSERT ends the test on a mismatch, so the checks below never read an empty result; the next
    // line passes over the cases that rightly have none.
    ASSERT_EQ(n.has_value(), c.number) << '"' << c.text << '"';
    if (!n) continue;
    EXPECT_EQ(n->fits32, c.fits32) << c.text;
    EXPECT_EQ(n->Value32(), c.value32) << c.text;
    EXPECT_EQ(n->Low16(), c.low16) << c.text;
  }
}

TEST(DosTextLines, EveryLineEndCtrlZAndLongLines) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
  };
  // The Ctrl-Z literal is split because the "c" after it is a hexadecimal digit and would be taken
  // into the escape. In "a\r\r\nb" the first CR ends "a" and the CR LF ends an empty line.
  const Case cases[] = {
      {"empty", "", {}},
      {"CR LF", "a\r\nb\r\n", {"a", "b"}},
      {"LF", "a\nb\n", {"a", "b"}},
      {"no last line end", "a\r\nb", {"a", "b"}},
      {"lone CR (old Macintosh)", "a\rb\r", {"a", "b"}},
      {"CR before CR LF", "a\r\r\nb", {"a", "", "b"}},
      {"empty lines", "\r\n\na\n\n", {"", "", "a", ""}},
      {"Ctrl-Z ends the text",
       "a\r\nb\x1a"
       "c\r\nd\r\n",
       {"a", "b"}},
      {"Ctrl-Z after a line end", "a\r\n\x1a", {"a"}},
      {"long line", std::string(300, 'x') + "\r\ny", {std::string(kDosLineLimit, 'x'), "y"}},
  };
  for (const Case& c : cases) EXPECT_EQ(DosTextLines(c.bytes), c.lines) << c.name;
}

TEST(ReadDosTextFile, ReadsTheWholeFileOrNothing) {
  testing::TempDir dir;
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // it is read.
  std::ofstream(dir.path() / "a.doc", std::ios::binary) << "one\r\ntwo\r\n";
  EXPECT_EQ(ReadDosTextFile(dir.path() / "a.doc"), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(ReadDosTextFile(dir.path() / "none.doc"), std::nullopt);
}

TEST(FindDosEntry, ExactNameFirstThenTheFirstCaseVariantInByteOrder) {
  testing::TempDir dir;
  const fs::path d = dir.path();
  auto touch = [&](const char* name) { std::ofstream(d / name) << "x"; };
  // These three names need a file system that tells case apart; elsewhere they would be one file.
  touch("door.sys");
  touch("Door.Sys");
  touch("DOOR.SYS");
  touch("Pewq.cfg");
  touch("pewq.CFG");
  fs::create_directories(d / "NODE1");
  // The folder sorts after the file CHAIN.TXT, so a search for the folder must pass over a smaller
  // name of the wrong kind.
  fs::create_directories(d / "Chain.txt");
  touch("CHAIN.TXT");

  struct Case {
    const char* name;
    DosEntry kind;
    const char* found;  // nullptr: none
  };
  const Case cases[] = {
      {"Door.Sys", DosEntry::kFile, "Door.Sys"},  // the exact name
      {"dOOR.sYS", DosEntry::kFile, "DOOR.SYS"},  // "DOOR.SYS" < "Door.Sys" < "door.sys"
      {"PEWQ.CFG", DosEntry::kFile, "Pewq.cfg"},
      {"node1", DosEntry::kFolder, "NODE1"},
      {"node1", DosEntry::kFile, nullptr},
      {"chain.txt", DosEntry::kFile, "CHAIN.TXT"},  // a folder of that name does not count
      {"chain.txt", DosEntry::kFolder, "Chain.txt"},
      {"info.bbs", DosEntry::kFile, nullptr},
  };
  for (const Case& c : cases) {
    const std::optional<fs::path> found = FindDosEntry(d, c.name, c.kind);
    if (c.found == nullptr) {
      EXPECT_EQ(found, std::nullopt) << c.name;
    } else {
      EXPECT_EQ(found, d / c.found) << c.name;
    }
  }
  EXPECT_EQ(FindDosFile(d / "dOOR.sYS"), d / "DOOR.SYS");
  // The folder itself does not exist: listing it fails, and that must give nothing rather than
  // throw.
  EXPECT_EQ(FindDosFile(d / "missing" / "door.sys"), std::nullopt);
}

}  // namespace
}  // namespace pewq
