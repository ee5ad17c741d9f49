/*
 * Checks the screen renderer in two ways. A table feeds short byte strings through RenderText()
 * and compares the trimmed text, one terminal rule to a case. The second test uses RenderScreen(),
 * whose untrimmed rows show the grid's size, its blank filling and what scrolling does to the top
 * and bottom rows.
 */
#include "tests/support/screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pewq::testing {
namespace {

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(RenderText, AppliesWhatAnAnsiBbsTerminalDoes) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string shown;
  };
  // 78 characters leave the cursor at index 78: the first tab stops at 79, the second stays there,
  // and Z lands in the last column with one space before it.
  const std::string x78(78, 'x');
  const std::string a80(80, 'a');
  // Expected text counts from the top left, so leading line feeds are blank rows. In the case of
  // moves by 1 and by n, the cursor goes from row 5 up to row 2 for a, then down 1 and right 3 for
  // b in column 9, then back 3 for c in column 7.
  const Case cases[] = {
      {"CR LF", "ab\r\ncd", "ab\ncd"},
      {"LF keeps the column", "ab\ncd", "ab\n  cd"},
      {"CR writes over the line", "abc\rX", "Xbc"},
      {"BS moves back without erasing", "abc\b\bX", "aXc"},
      {"BS stops at column 1", "\b\bX", "X"},
      {"BEL shows nothing", "a\ab", "ab"},
      {"TAB to the next multiple of 8", "a\tb", "a       b"},
      {"TAB stops at column 80", x78 + "\t\tZ", x78 + " Z"},
      {"form feed clears and homes", "old\r\nline\fnew", "new"},
      {"ESC [2J clears and homes", "old\x1b[2Jnew", "new"},
      {"ESC [J erases from the cursor to the end", "abcd\r\nefgh\x1b[1;3H\x1b[J", "ab"},
      {"ESC [1J erases from the start to the cursor", "abcd\r\nefgh\x1b[2;2H\x1b[1J", "\n  gh"},
      {"ESC [K erases to the end of the line", "abcdef\r\nghi\x1b[1;3H\x1b[K", "ab\nghi"},
      {"ESC [1K erases up to the cursor", "abcdef\x1b[1;3H\x1b[1K", "   def"},
      {"ESC [2K erases the line", "abcdef\r\nghi\x1b[1;3H\x1b[2K", "\nghi"},
      {"ESC [row;colH", "\x1b[3;5Hx", "\n\n    x"},
      {"ESC [H homes", "abc\x1b[Hx", "xbc"},
      {"a missing row is row 1", "\x1b[;4Hx", "   x"},
      {"ESC [row;colf", "\x1b[2;2fx", "\n x"},
      {"positions are kept on the screen", "\x1b[99;99Hx\x1b[0;0Hy",
       "y" + Repeat("\n", 24) + std::string(79, ' ') + "x"},
      {"up, down, right, left by 1 and by n", "\x1b[5;5H\x1b[A\x1b[2Aa\x1b[B\x1b[3Cb\x1b[2D\x1b[Dc",
       "\n    a\n      c b"},
      {"moves stop at the edges", "\x1b[9A\x1b[99Dx\x1b[99C\x1b[99By",
       "x" + Repeat("\n", 24) + std::string(79, ' ') + "y"},
      {"ESC [s saves, ESC [u restores", "\x1b[2;3H\x1b[s\x1b[Hx\x1b[uy", "x\n  y"},
      {"colours leave the text", "\x1b[1;31mred\x1b[0;5;37m!\x1b[0m", "red!"},
      {"private and unknown sequences leave the text", "\x1b[?25la\x1b[=7hb\x1b[1;24rc\x1b[6nd",
       "abcd"},
      {"an unfinished sequence at the end shows nothing", "x\x1b[1;", "x"},
      {"code page 437 bytes are kept", "\xc9\xcd\xbb\xb0", "\xc9\xcd\xbb\xb0"},
      {"column 80 wraps only when the next character comes", a80 + "b", a80 + "\nb"},
      {"CR LF after column 80 makes no empty row", a80 + "\r\nb", a80 + "\nb"},
      {"trailing spaces and empty rows are left out", "a   \r\n   \r\n\r\n", "a"},
  };
  // EXPECT_EQ lets the remaining cases run after a failure, and the case's what tells which rule
  // broke.
  for (const Case& c : cases) EXPECT_EQ(RenderText(c.bytes), c.shown) << c.what;
}

TEST(RenderScreen, IsTwentyFiveRowsOfEightyColumnsAndScrollsAtTheBottom) {
  std::string bytes;
  // The 24th line feed reaches the bottom row, so the 25th and 26th scroll: L1 and L2 are lost,
  // and the last row is left blank.
  for (int line = 1; line <= 26; ++line) bytes += "L" + std::to_string(line) + "\r\n";
  const std::vector<std::string> rows = RenderScreen(bytes);
  // The size must hold before the rows are indexed below, so a wrong one stops the test here.
  ASSERT_EQ(rows.size(), 25u);
  for (const std::string& row : rows) EXPECT_EQ(row.size(), 80u);
  // 26 lines and 26 line feeds: two rows went off the top.
  EXPECT_EQ(rows[0].substr(0, 3), "L3 ");
  EXPECT_EQ(rows[23].substr(0, 3), "L26");
  EXPECT_EQ(rows[24], std::string(80, ' '));
  // Writing in the last column of the last row does not scroll; the next
  // character does.
  EXPECT_EQ(RenderScreen("\x1b[25;80Hz")[24].back(), 'z');
  // z fills the last cell and leaves the wrap due; the ! then wraps and scrolls, which pushes
  // "top" off and moves z up to row 24.
  const std::vector<std::string> scrolled = RenderScreen("top\x1b[25;80Hz!");
  EXPECT_EQ(scrolled[0].substr(0, 3), "   ");
  EXPECT_EQ(scrolled[23].back(), 'z');
  EXPECT_EQ(scrolled[24].substr(0, 2), "! ");
}

}  // namespace
}  // namespace pewq::testing
