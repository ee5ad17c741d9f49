/*
 * Checks the two translators that stand between the door's bytes and a UTF-8 terminal, driven
 * through in-memory strings so that no terminal is needed. LocalTextFilter takes output text and
 * appends what the terminal should get to a string; LocalKeyDecoder takes keyboard bytes and hands
 * back PC keys. Both keep state between calls, so some tests split a sequence over several Feed
 * calls to check that it is still read as one.
 */
#include "door/terminal_screen.h"

#include <gtest/gtest.h>

#include <vector>

namespace pewq {
namespace {

std::string Filtered(std::string_view text, bool ansi) {
  LocalTextFilter filter;
  std::string out;
  filter.Feed(text, ansi, out);
  return out;
}

TEST(LocalTextFilter, ShowsCodePage437AsUtf8) {
  EXPECT_EQ(Filtered("\xDA\xC4\xBF \x9B\x01 ok\r\n", false), "┌─┐ ¢☺ ok\r\n");
  // Plain text never lets an escape reach the terminal.
  EXPECT_EQ(Filtered("\x1b[2J", false), "←[2J");
}

TEST(LocalTextFilter, ScreenFilesKeepCursorAndColourButDropMusic) {
  EXPECT_EQ(Filtered("\x1b[1;31mA\x1b[5CB\x1b[K", true), "\x1b[1;31mA\x1b[5CB\x1b[K");
  EXPECT_EQ(Filtered("x\x1b[MFT120L8CDE\x0ey", true), "xy");
  EXPECT_EQ(Filtered("\x1b[3M\x1b[?25l", true), "");  // delete line and others dropped
  // Positions stay above the status line.
  EXPECT_EQ(Filtered("\x1b[25;10H", true), "\x1b[24;10H");
  // A sequence split across writes (screen files go one byte at a time).
  LocalTextFilter filter;
  std::string out;
  for (char c : std::string_view("\x1b[0;33mZ")) filter.Feed(std::string_view(&c, 1), true, out);
  EXPECT_EQ(out, "\x1b[0;33mZ");
  // A file that ends inside a music string leaves the next plain text alone.
  out.clear();
  filter.Feed("\x1b[MCDE", true, out);
  filter.Feed("ok", false, out);
  EXPECT_EQ(out, "ok");
}

TEST(LocalTextFilter, FormFeedAndClearScreenClearOnlyTheWindow) {
  LocalTextFilter filter(3);
  std::string out;
  filter.Feed("\f", true, out);
  EXPECT_EQ(out, "\x1b[1H\x1b[2K\x1b[2H\x1b[2K\x1b[3H\x1b[2K\x1b[H");
  out.clear();
  filter.Feed("\x1b[2J", true, out);
  EXPECT_EQ(out, filter.ClearWindowSequence());
}

// Passes timedOut as true on each Next, so a trailing lone ESC comes out as a key of its own; the
// loop ends when Next has no more keys to give.
std::vector<LocalKey> Decode(std::string_view bytes) {
  LocalKeyDecoder decoder;
  decoder.Feed(bytes);
  std::vector<LocalKey> keys;
  while (std::optional<LocalKey> key = decoder.Next(true)) keys.push_back(*key);
  return keys;
}

TEST(LocalKeyDecoder, TurnsTerminalKeysIntoPcKeys) {
  struct Case {
    const char* bytes;
    std::vector<std::pair<LocalKey::Kind, int>> keys;
  };
  using K = LocalKey::Kind;
  // Some literals are split after the ESC because c and D are hex digits and would otherwise be
  // read as part of the \x escape. The sequence ESC [ 15 ~ must be swallowed whole: only the x
  // after it gives a key.
  const Case cases[] = {
      {"\x1b[A\x1b[B\x1bOC\x1b[D",
       {{K::kExtended, 72}, {K::kExtended, 80}, {K::kExtended, 77}, {K::kExtended, 75}}},
      {"\x1b"
       "c\x1b"
       "D\x1bh\x1bi",
       {{K::kExtended, 46}, {K::kExtended, 32}, {K::kExtended, 35}, {K::kExtended, 23}}},
      {"\x1b", {{K::kChar, 27}}},
      {"\x1b\r", {{K::kChar, 27}, {K::kChar, 13}}},
      {"a\x7f", {{K::kChar, 'a'}, {K::kChar, 8}}},
      {"\x1b[5~\x1b[15~x", {{K::kExtended, 73}, {K::kChar, 'x'}}},
      {"é€", {{K::kChar, 0x82}}},  // the euro sign has no code page 437 byte
  };
  for (const Case& c : cases) {
    std::vector<std::pair<LocalKey::Kind, int>> got;
    for (LocalKey k : Decode(c.bytes)) got.emplace_back(k.kind, k.code);
    EXPECT_EQ(got, c.keys) << ::testing::PrintToString(std::string(c.bytes));
  }
}

TEST(LocalKeyDecoder, WaitsForTheRestOfASequenceUntilTimeHasPassed) {
  LocalKeyDecoder decoder;
  decoder.Feed("\x1b[");
  EXPECT_FALSE(decoder.Next(false));
  decoder.Feed("A");
  std::optional<LocalKey> key = decoder.Next(false);
  ASSERT_TRUE(key);
  EXPECT_EQ(key->code, kScanUp);
  decoder.Feed("\x1b");
  // The ESC is fed once and asked for twice: this call must leave it in the decoder for the next
  // one to return.
  EXPECT_FALSE(decoder.Next(false));
  key = decoder.Next(true);
  ASSERT_TRUE(key);
  EXPECT_EQ(key->code, 27);
}

}  // namespace
}  // namespace pewq
