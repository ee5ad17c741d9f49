#include "door/caller_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pewq {
namespace {

using Kind = CallerKey::Kind;

// Feeds the bytes; 0xFF in the script stands for the escape window passing.
std::vector<CallerKey> Decode(std::string_view script) {
  CallerKeyDecoder decoder;
  std::vector<CallerKey> keys;
  for (char c : script) {
    if (c == '\xff') {
      decoder.Timeout();
    } else {
      decoder.Feed(static_cast<uint8_t>(c));
    }
    while (std::optional<CallerKey> key = decoder.Next()) keys.push_back(*key);
  }
  return keys;
}

TEST(CallerKeyDecoder, CursorKeysEscAndHeldBytes) {
  struct Case {
    const char* script;
    std::vector<CallerKey> keys;
  };
  const Case cases[] = {
      {"\x1b[A\x1b[B\x1b[C\x1b[D",
       {{Kind::kCursor, 5}, {Kind::kCursor, 24}, {Kind::kCursor, 4}, {Kind::kCursor, 19}}},
      {"a\r", {{Kind::kKey, 'a'}, {Kind::kKey, 13}}},
      // A lone ESC is known only once the window has passed.
      {"\x1b", {}},
      {"\x1b\xff", {{Kind::kKey, 27}}},
      {"\x1b\xffx", {{Kind::kKey, 27}, {Kind::kKey, 'x'}}},
      // What follows an ESC at once is handed over as it is: a second ESC,
      // Ctrl-A, and the start of what would have been a cursor key.
      {"\x1bx", {{Kind::kKey, 27}, {Kind::kHeld, 'x'}}},
      {"\x1b\x1b[A", {{Kind::kKey, 27}, {Kind::kHeld, 27}, {Kind::kKey, '['}, {Kind::kKey, 'A'}}},
      {"\x1b\x01", {{Kind::kKey, 27}, {Kind::kHeld, 1}}},
      // Parameters may come before the final byte (Ctrl and Shift arrows
      // are arrows); other keys' sequences vanish whole: Delete, Home, End,
      // F1 and F5 as xterm and PuTTY send them.
      {"\x1b[1A", {{Kind::kCursor, 5}}},
      {"\x1b[1;5B", {{Kind::kCursor, 24}}},
      {"\x1b[1~", {}},
      {"\x1b[Zq", {{Kind::kKey, 'q'}}},
      {"\x1b[3~x\x1b[H\x1b[F\x1b[15~\x1b[11~", {{Kind::kKey, 'x'}}},
      // ESC O: the arrows of a terminal in application mode, and F1 to F4;
      // ESC O alone is Alt-O.
      {"\x1bOA\x1bOD", {{Kind::kCursor, 5}, {Kind::kCursor, 19}}},
      {"\x1bOPa\x1bOS", {{Kind::kKey, 'a'}}},
      {"\x1bO\xff", {{Kind::kKey, 27}, {Kind::kHeld, 'O'}}},
      // Enter as CR LF is one key; an LF alone (ssh -T) stays.
      {"a\r\nb\n\r\r\n",
       {{Kind::kKey, 'a'},
        {Kind::kKey, 13},
        {Kind::kKey, 'b'},
        {Kind::kKey, 10},
        {Kind::kKey, 13},
        {Kind::kKey, 13}}},
      {"\r\x1b[A\n", {{Kind::kKey, 13}, {Kind::kCursor, 5}, {Kind::kKey, 10}}},
      // ESC [ waits for its final byte however long it takes; after a
      // digit the window ends the sequence, and nothing comes of it.
      {"\x1b[\xff\xff\xff"
       "D",
       {{Kind::kCursor, 19}}},
      {"\x1b[2\xff"
       "D",
       {{Kind::kKey, 'D'}}},
      {"\x1b[1;\xff"
       "5A",
       {{Kind::kKey, '5'}, {Kind::kKey, 'A'}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Decode(c.script), c.keys) << ::testing::PrintToString(std::string(c.script));
  }
}

TEST(CallerKeyDecoder, SaysWhenItWantsTheWindowAndWhenAKeyIsUnderWay) {
  CallerKeyDecoder decoder;
  EXPECT_FALSE(decoder.Pending());
  decoder.Feed(27);
  EXPECT_TRUE(decoder.WantsWindow());
  EXPECT_TRUE(decoder.Pending());
  decoder.Feed('[');
  EXPECT_FALSE(decoder.WantsWindow());  // no window: the final byte is awaited
  EXPECT_TRUE(decoder.Pending());
  decoder.Feed('3');
  EXPECT_TRUE(decoder.WantsWindow());
  decoder.Feed('C');
  EXPECT_FALSE(decoder.WantsWindow());
  EXPECT_EQ(decoder.Next(), (CallerKey{Kind::kCursor, 4}));
  EXPECT_FALSE(decoder.Pending());
}

}  // namespace
}  // namespace pewq
