/*
 * Pins the edge cases of the three helpers: overlapping matches, sequences cut short and empty
 * screens.
 */
#include "tests/support/text.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pewq::testing {
namespace {

TEST(Count, CountsOccurrencesOneAfterAnother) {
  EXPECT_EQ(Count("Amen. Amen. Amen", "Amen"), 3);
  EXPECT_EQ(Count("\r\n\r\n\r\n\r\n", "\r\n\r\n"), 2);  // not 3: no overlaps
  // The match at 0 moves the search to 2, where a single "a" is left.
  EXPECT_EQ(Count("aaa", "aa"), 1);
  EXPECT_EQ(Count("", "x"), 0);
  // The inner comparison holds, so the one failure expected here is Count's own, with "empty" in
  // its message.
  EXPECT_NONFATAL_FAILURE(EXPECT_EQ(Count("abc", ""), 0), "empty");
}

TEST(Plain, DropsAnsiSequencesAndCarriageReturns) {
  EXPECT_EQ(Plain("\x1b[1;31mHallelujah!\x1b[0m\r\n\x1b[5;1;33m$\x1b[K5"), "Hallelujah!\n$5");
  EXPECT_EQ(Plain("a\x1b[1;"), "a");  // an unfinished sequence at the end
  EXPECT_EQ(Plain("\x1b"
                  "x\f\b"),
            "\x1b"
            "x\f\b");  // only ESC [ starts a sequence
}

TEST(Screens, CutsAtEachFormFeed) {
  // The newline after "one" stays, as only the carriage return is dropped.
  EXPECT_EQ(Screens("before\f\x1b[2J\x1b[Hone\r\n\fthree"),
            (std::vector<std::string>{"before", "one\n", "three"}));
  EXPECT_EQ(Screens("no clear"), std::vector<std::string>{"no clear"});
  // n form feeds give n + 1 screens, empty ones included.
  EXPECT_EQ(Screens("\f"), (std::vector<std::string>{"", ""}));
}

}  // namespace
}  // namespace pewq::testing
