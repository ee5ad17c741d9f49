/*
 * Checks the field code by its results: converted text with the exact wording of each refusal, the
 * stored form of a real name, the table's order and lookup, and cash from typed text to output.
 * Larger sets of cases are rows of a local table run through one loop. The cash test goes the
 * whole way through ParseAssignment, Apply, ShowValue and JsonValue, while the others call one
 * function directly.
 */
#include "edit/fields.h"

#include <gtest/gtest.h>

#include <string>

namespace pewq::edit {
namespace {

TEST(FieldsTest, Utf8TextInCodePage437) {
  const struct {
    const char* utf8;
    const char* cp437;  // nullptr: refused with error
    const char* error;
  } kCases[] = {
      {"Sister Emma", "Sister Emma", ""},
      {"P\xC3\xA8re No\xC3\xABl", "P\x8Are No\x89l", ""},    // è ë
      {"\xE2\x96\x91\xCE\xB1\xC2\xA0", "\xB0\xE0\xFF", ""},  // ░ α no-break space
      {"", "", ""},
      {"\xE2\x82\xAC", nullptr, "\"\xE2\x82\xAC\" has no code page 437 form"},  // €
      // The glyphs of the control bytes are not typed into names.
      {"\xE2\x98\xBA", nullptr, "\"\xE2\x98\xBA\" has no code page 437 form"},  // ☺
      {"\xE2\x8C\x82", nullptr, "\"\xE2\x8C\x82\" has no code page 437 form"},  // ⌂ (DEL)
      {"a\tb", nullptr, "control characters are not allowed (character 09 hex)"},
      {"a\x7F", nullptr, "control characters are not allowed (character 7F hex)"},
      {"\xC2\x85", nullptr, "control characters are not allowed (character 85 hex)"},
      {"\xFF", nullptr, "the text is not UTF-8"},
      {"\xC3", nullptr, "the text is not UTF-8"},
      {"\xC0\xA0", nullptr, "the text is not UTF-8"},      // overlong space
      {"\xED\xA0\x80", nullptr, "the text is not UTF-8"},  // a surrogate
      {"\xF0\x9F\x99\x8F", nullptr, "\"\xF0\x9F\x99\x8F\" has no code page 437 form"},
  };
  for (const auto& c : kCases) {
    std::string out, error;
    const bool ok = Utf8ToCp437(c.utf8, out, error);
    EXPECT_EQ(ok, c.cp437 != nullptr) << c.utf8;
    // Output is compared for accepted rows alone: a refused one may leave a part, as "a\tb" leaves
    // "a", and a null pointer cannot be compared with a string.
    if (c.cp437 != nullptr) {
      EXPECT_EQ(out, c.cp437) << c.utf8;
    }
    // Checked on accepted rows too, where error must still be empty.
    EXPECT_EQ(error, c.error) << c.utf8;
  }
}

TEST(FieldsTest, RealNameInTheFormTheDoorMatches) {
  EXPECT_EQ(DoorRealName("Emma tester"), "EMMA TESTER                   ");
  // Letters outside ASCII keep their case: byte 84 hex stays as it is while "ke" becomes "KE".
  EXPECT_EQ(DoorRealName("\x84ke b\x94"), "\x84KE B\x94                        ");  // äke bö
  EXPECT_EQ(DoorRealName(std::string(30, 'x')), std::string(30, 'X'));
}

TEST(FieldsTest, EveryRecordFieldOnceInRecordOrder) {
  std::string names;
  for (const Field& f : Fields()) names += std::string(f.name) + " ";
  EXPECT_EQ(names,
            "realName handle reserved street churchStreet members radioHours tvHours bestItem "
            "scandals choir cash churchName righteousness dailyTime serviceMood drinks daysAway "
            "winMark ");
  // Compares pointers, so both spellings must reach the same row. "church" below begins two names
  // but must match neither.
  EXPECT_EQ(FindField("CHURCHSTREET"), FindField("churchStreet"));
  EXPECT_EQ(FindField("church"), nullptr);
}

TEST(FieldsTest, CashShownToTheCentAfterReal48Rounding) {
  const struct {
    const char* value;
    const char* shown;
    double json;
  } kCases[] = {{"1234.56", "1234.56", 1234.56},
                {"0.01", "0.01", 0.01},
                {"12.5", "12.50", 12.5},
                {"0", "0.00", 0},
                {"999999999.99", "999999999.99", 999999999.99}};
  for (const auto& c : kCases) {
    Assignment a;
    std::string error;
    ASSERT_TRUE(ParseAssignment(std::string("cash=") + c.value, a, error)) << error;
    SlotRecord record;
    Apply(a, record);
    EXPECT_EQ(ShowValue(*FindField("cash"), record), c.shown);
    // An exact comparison of doubles: Cents must undo the Real48 rounding completely, even for
    // 0.01, which has no exact binary form.
    EXPECT_EQ(JsonValue(*FindField("cash"), record).get<double>(), c.json);
  }
}

}  // namespace
}  // namespace pewq::edit
