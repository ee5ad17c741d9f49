#include "door/charset.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tests/support/harness.h"

namespace pewq {
namespace {

using testing::FakeClock;
using testing::ScriptedLink;

TEST(Cp437, TheCLibrarysTableWithThePcGlyphsForControls) {
  const Cp437& table = Cp437::Get();
  ASSERT_TRUE(table.Ok()) << table.Error();
  struct Case {
    uint8_t byte;
    char32_t unicode;
    char32_t glyph;
  };
  const Case cases[] = {
      {'A', U'A', U'A'},      {0x1B, 0x1B, 0x2190},   {0x0C, 0x0C, 0x2640},
      {0x01, 0x01, 0x263A},   {0x00, 0x00, U' '},     {0x7F, 0x7F, 0x2302},
      {0x80, 0x00C7, 0x00C7}, {0x82, 0x00E9, 0x00E9}, {0xB0, 0x2591, 0x2591},
      {0xC4, 0x2500, 0x2500}, {0xCD, 0x2550, 0x2550}, {0xDB, 0x2588, 0x2588},
      {0xE1, 0x00DF, 0x00DF}, {0xE3, 0x03C0, 0x03C0}, {0xFF, 0x00A0, 0x00A0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(table.ToUnicode(c.byte), c.unicode) << int(c.byte);
    EXPECT_EQ(table.Glyph(c.byte), c.glyph) << int(c.byte);
  }
  // Every printable byte has its own character, and comes back from it.
  std::set<char32_t> seen;
  for (int b = 32; b < 256; ++b) {
    if (b == 127) continue;
    const char32_t cp = table.ToUnicode(static_cast<uint8_t>(b));
    EXPECT_TRUE(seen.insert(cp).second) << b;
    EXPECT_EQ(table.FromUnicode(cp), std::optional<uint8_t>(b)) << b;
  }
  // Characters it lacks, and the controls, are no printable byte.
  for (char32_t cp :
       {char32_t(0x20AC), char32_t(0x674E), char32_t(0x1B), char32_t(0x263A), char32_t(0xFFFD)}) {
    EXPECT_EQ(table.FromUnicode(cp), std::nullopt) << static_cast<uint32_t>(cp);
  }
}

TEST(Cp437, AMissingConversionIsReportedAndShowsQuestionMarks) {
  const Cp437 table = Cp437::Load("NO-SUCH-CODE-PAGE-437");
  EXPECT_FALSE(table.Ok());
  EXPECT_NE(table.Error().find("NO-SUCH-CODE-PAGE-437"), std::string::npos) << table.Error();
  EXPECT_EQ(table.ToUnicode(0xCD), U'?');
  EXPECT_EQ(table.ToUnicode('A'), U'A');
  EXPECT_EQ(table.FromUnicode(0x2550), std::nullopt);
}

TEST(Cp437ToUtf8, SequencesFormFeedAndLineEndsPassAndEveryHighByteIsWhole) {
  EXPECT_EQ(Cp437ToUtf8("\f\x1b[2J\x1b[H\x1b[5;1;31mHi\xCD\xB3\r\n\a\b"),
            "\f\x1b[2J\x1b[H\x1b[5;1;31mHi\xE2\x95\x90\xE2\x94\x82\r\n\a\b");
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  const std::string out = Cp437ToUtf8(all);
  EXPECT_EQ(out.substr(0, 128), all.substr(0, 128));
  EXPECT_EQ(Utf8ToCp437(out), all);
}

std::u32string Decode(std::string_view bytes) {
  Utf8Decoder decoder;
  std::u32string out;
  for (char c : bytes) decoder.Feed(static_cast<uint8_t>(c), out);
  return out;
}

TEST(Utf8Decoder, WellFormedCharacters) {
  struct Case {
    std::string bytes;
    std::u32string chars;
  };
  const Case cases[] = {
      {"A\r\x1b", U"A\r\x1b"},
      {"\xC3\xA9", U"\u00E9"},
      {"\xC2\x80", U"\u0080"},
      {"\xDF\xBF", U"\u07FF"},
      {"\xE0\xA0\x80", U"\u0800"},
      {"\xE2\x95\x90", U"\u2550"},
      {"\xED\x9F\xBF", U"\uD7FF"},
      {"\xEF\xBF\xBF", U"\uFFFF"},
      {"\xF0\x90\x80\x80", U"\U00010000"},
      {"\xF0\x9F\x98\x80", U"\U0001F600"},
      {"\xF4\x8F\xBF\xBF", U"\U0010FFFF"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Decode(c.bytes), c.chars) << ::testing::PrintToString(c.bytes);
}

TEST(Utf8Decoder, MalformedInputGivesReplacementsAndLosesNoFollowingCharacter) {
  const char32_t R = Utf8Decoder::kReplacement;
  struct Case {
    std::string bytes;
    std::u32string chars;
  };
  const Case cases[] = {
      {"\x80", {R}},  // a stray continuation byte
      {"\xBFx", {R, U'x'}},
      {"\xC0\xAF", {R, R}},  // overlong "/"
      {"\xC1\xBF", {R, R}},
      {"\xE0\x80\xAF", {R, R, R}},         // overlong, three bytes
      {"\xF0\x80\x80\xAF", {R, R, R, R}},  // overlong, four bytes
      {"\xED\xA0\x80", {R, R, R}},         // a surrogate
      {"\xF4\x90\x80\x80", {R, R, R, R}},  // above U+10FFFF
      {"\xF5\x80", {R, R}},
      {"\xFE\xFF", {R, R}},
      {"\xC3"
       "A",
       {R, U'A'}},  // cut short by the next key
      {"\xE2\x95\r", {R, U'\r'}},
      {"\xF0\x9F\x98\x1b[A", {R, U'\x1b', U'[', U'A'}},
      {"\xE2\xC3\xA9", {R, U'\u00E9'}},  // a new lead byte starts afresh
      {"\xC3\xA9\xA9", {U'\u00E9', R}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Decode(c.bytes), c.chars) << ::testing::PrintToString(c.bytes);
}

TEST(Utf8Decoder, NoByteSequenceHoldsBackTheKeyAfterIt) {
  // Every one- and two-byte sequence, and a spread of longer ones: a key
  // typed after them always arrives, and nothing comes out that is not a
  // character.
  auto check = [](const std::string& bytes) {
    Utf8Decoder decoder;
    std::u32string out;
    for (char c : bytes) decoder.Feed(static_cast<uint8_t>(c), out);
    decoder.Feed('\r', out);
    ASSERT_FALSE(decoder.Pending());
    ASSERT_FALSE(out.empty());
    ASSERT_EQ(out.back(), U'\r') << ::testing::PrintToString(bytes);
    ASSERT_LE(out.size(), bytes.size() + 1);
    for (char32_t cp : out)
      ASSERT_TRUE(cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF)) << static_cast<uint32_t>(cp);
  };
  for (int a = 0; a < 256; ++a) {
    check(std::string(1, static_cast<char>(a)));
    for (int b = 0; b < 256; ++b) check({static_cast<char>(a), static_cast<char>(b)});
  }
  uint32_t seed = 12345;
  for (int i = 0; i < 20000; ++i) {
    std::string bytes;
    for (int k = 0; k < 5; ++k) {
      seed = seed * 1103515245 + 12345;
      // Mostly lead and continuation bytes, where the mistakes are.
      bytes.push_back(static_cast<char>(0x80 | (seed >> 16 & 0x7F)));
    }
    check(bytes);
  }
}

// A UTF-8 caller's line over a scripted caller.
struct Utf8Line {
  ScriptedLink* scripted = new ScriptedLink;
  CharsetLink link{std::unique_ptr<CallerLink>(scripted), true};

  std::string Keys() {
    std::string keys;
    while (link.ByteAvailable()) keys.push_back(static_cast<char>(link.Receive()));
    return keys;
  }
};

TEST(CharsetLink, EachTypedCharacterIsOneCodePage437Key) {
  Utf8Line line;
  line.scripted->Type("Caf\xC3\xA9 \xE2\x95\x90\xE6\x9D\x8E\xF0\x9F\x98\x80\xC3\x1b[A\x80\r\x7f");
  // The Chinese character and the emoji have no code page 437 form; the
  // broken and the stray byte are malformed: each is one ".".
  EXPECT_EQ(line.Keys(), "Caf\x82 \xCD...\x1b[A.\r\x7f");
}

TEST(CharsetLink, ACharacterSplitAcrossTwoReadsIsOneKey) {
  Utf8Line line;
  line.scripted->Type("a\xE2\x95");
  EXPECT_EQ(line.Keys(), "a");
  line.scripted->Type("\x90");
  EXPECT_EQ(line.Keys(), "\xCD");
}

TEST(CharsetLink, OutputIsUtf8AndSequencesPassUntouchedAcrossSends) {
  Utf8Line line;
  line.link.Send("\f\x1b[2J\x1b[H\x1b[1;");
  line.link.Send("31m\xC9\xCD\xBB");
  line.link.Send("\xB3\r\n");
  EXPECT_EQ(line.scripted->Sent(),
            "\f\x1b[2J\x1b[H\x1b[1;31m\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97\xE2\x94\x82\r\n");
}

TEST(CharsetLink, CodePage437ModePassesEveryByte) {
  auto* scripted = new ScriptedLink;
  CharsetLink link(std::unique_ptr<CallerLink>(scripted), false);
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  link.Send(all);
  EXPECT_EQ(scripted->Sent(), all);
  scripted->Type(all);
  std::string keys;
  while (link.ByteAvailable()) keys.push_back(static_cast<char>(link.Receive()));
  EXPECT_EQ(keys, all);
}

TEST(CharsetLink, TheProbeReadsTheColumnAndKeepsWhatElseWasTyped) {
  struct Case {
    std::string typed;
    bool utf8;
    std::string keys;  // what the game reads afterwards
  };
  const Case cases[] = {
      {"\x1b[5;2R", true, ""},
      {"\x1b[5;4R", false, ""},
      {"\x1b[5;3R", false, ""},
      {"x\x1b[12;2R\xC3\xA9", true, "x\x82"},  // keys before and after the answer
      {"\x1b[A\x1b[1;2R", true, "\x1b[A"},     // a cursor key is no answer
      {"\x1bx", false, "\x1bx"},               // nor a lone ESC and a key
      {"\x1b[;R", false, ""},                  // an answer without a column
      {"\xC3\xA9", false, "\xC3\xA9"},         // no answer: code page 437, bytes as typed
  };
  for (const Case& c : cases) {
    auto* scripted = new ScriptedLink;
    CharsetLink link(std::unique_ptr<CallerLink>(scripted), false);
    scripted->Type(c.typed);
    FakeClock clock;
    EXPECT_EQ(link.ProbeUtf8(clock), c.utf8) << ::testing::PrintToString(c.typed);
    EXPECT_EQ(scripted->Sent(), "\r\xE2\x95\x90\x1b[6n\r\x1b[K");
    std::string keys;
    while (link.ByteAvailable()) keys.push_back(static_cast<char>(link.Receive()));
    EXPECT_EQ(keys, c.keys) << ::testing::PrintToString(c.typed);
  }
}

}  // namespace
}  // namespace pewq
