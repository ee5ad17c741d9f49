/*
 * Turns a FIELD=VALUE argument into a checked value, stores it in a copy of a slot, and renders
 * slot values as text or JSON. ParseAssignment finds the table row and picks a path by the row's
 * kind: text, cash or number. The result waits in an Assignment, so a refused value leaves the
 * record as it was; Apply then stores it without checking and relies on ParseAssignment having
 * returned true. GetSlot and PutSlot carry the record out of the game state and back. ShowValue
 * and JsonValue read through the same rows and share TextOf, Cents and NumberOf.
 */
#include "edit/fields.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "core/cp437.h"
#include "core/dos.h"
#include "state/rules.h"

namespace pewq::edit {

namespace {

constexpr Bounds kNonNegative{0, INT16_MAX};

// A kNumber or kWinMark row sets exactly one of the two member pointers, because NumberOf falls
// back to slotNumber when number is null. Text and cash rows set neither and are reached by their
// kind. Row order is also the order of the help and the JSON. A line break inside a meaning is
// followed by 18 spaces, to line up with the value column of FieldHelp.
constexpr Field kFields[] = {
    {"realName",
     FieldKind::kRealName,
     {},
     nullptr,
     nullptr,
     "the caller's name as the BBS has it, at most 30 characters; not blank,\n"
     "                  not another slot's; stored as the door builds it (upper case, 30 long)"},
    {"handle", FieldKind::kHandle, {}, nullptr, nullptr, "1 to 30 characters, not only spaces"},
    {"reserved",
     FieldKind::kNumber,
     {0, 0},
     &PlayerRecord::reserved,
     nullptr,
     "(repairs a damaged record)"},
    {"street", FieldKind::kNumber, {1, 99}, &PlayerRecord::street},
    {"churchStreet",
     FieldKind::kNumber,
     {0, 99},
     &PlayerRecord::churchStreet,
     nullptr,
     "(0 = no church)"},
    {"members", FieldKind::kNumber, kMemberBounds, &PlayerRecord::members},
    {"radioHours", FieldKind::kNumber, kNonNegative, &PlayerRecord::radioHours},
    {"tvHours", FieldKind::kNumber, kNonNegative, &PlayerRecord::tvHours},
    {"bestItem",
     FieldKind::kNumber,
     {0, 10},
     &PlayerRecord::bestItem,
     nullptr,
     "(0 = nothing bought)"},
    {"scandals", FieldKind::kNumber, kScandalBounds, &PlayerRecord::scandals},
    {"choir", FieldKind::kNumber, kChoirBounds, &PlayerRecord::choir},
    {"cash",
     FieldKind::kCash,
     {},
     nullptr,
     nullptr,
     "dollars and cents, 0 to 999999999.99 (1234.56)"},
    {"churchName", FieldKind::kChurchName, {}, nullptr, nullptr, "0 to 60 characters"},
    {"righteousness", FieldKind::kNumber, kRighteousnessBounds, &PlayerRecord::righteousness},
    {"dailyTime",
     FieldKind::kNumber,
     {},
     &PlayerRecord::dailyTime,
     nullptr,
     "(minutes left today; 1000 each morning)"},
    {"serviceMood",
     FieldKind::kNumber,
     {0, 15},
     &PlayerRecord::serviceMood,
     nullptr,
     "(0 outside a service)"},
    {"drinks", FieldKind::kNumber, kDrinkBounds, &PlayerRecord::drinks},
    {"daysAway", FieldKind::kNumber, kNonNegative, nullptr, &SlotRecord::daysAway,
     "(nightly runs since the last visit)"},
    {"winMark",
     FieldKind::kWinMark,
     {},
     nullptr,
     &SlotRecord::winMark,
     "0, or 69 = this player has won the game"},
};

// Counted in code page 437 bytes, one per character, so it must be compared with converted text
// and not with the UTF-8 input.
std::size_t TextCapacity(FieldKind kind) { return kind == FieldKind::kChurchName ? 60 : 30; }

// Decides which kinds go through ParseText and TextOf. A new text kind must be added here, or it
// falls through to the number code, where both member pointers would be null.
bool IsText(FieldKind kind) {
  return kind == FieldKind::kRealName || kind == FieldKind::kHandle ||
         kind == FieldKind::kChurchName;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The size test must come first: this form of std::equal reads as many characters of b as a has.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return Lower(x) == Lower(y); });
}

// Valid for kNumber and kWinMark rows alone; for the others it would go through a null slotNumber.
// This overload returns a reference so that Apply can assign through it, the const one a plain
// value.
int16_t& NumberOf(const Field& field, SlotRecord& record) {
  return field.number != nullptr ? record.player.*field.number : record.*field.slotNumber;
}
int16_t NumberOf(const Field& field, const SlotRecord& record) {
  return field.number != nullptr ? record.player.*field.number : record.*field.slotNumber;
}

// Call it for text kinds alone: the default branch returns the church name for whatever else comes
// in.
std::string TextOf(const Field& field, const SlotRecord& record) {
  switch (field.kind) {
    case FieldKind::kRealName:
      return record.player.realName.str();
    case FieldKind::kHandle:
      return record.player.handle.str();
    default:
      return record.player.churchName.str();
  }
}

// A whole decimal number, optionally signed; nullopt when it is not one or
// when it is too long to be any field's value.
std::optional<int64_t> WholeNumber(std::string_view text) {
  std::size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) ++i;
  // Refuses an empty text and a lone sign. Twelve digits at most keep the sum below 10^12, far
  // inside int64_t, so the loop needs no overflow test. Leading zeros count towards the twelve.
  if (i == text.size() || text.size() - i > 12) return std::nullopt;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
}

// "1234", "1234.5" or "1234.56" as a number of cents.
std::optional<int64_t> DollarsAndCents(std::string_view text) {
  const std::size_t point = text.find('.');
  // Without a point, find gives npos and substr takes the whole text as dollars.
  const std::string_view dollars = text.substr(0, point);
  const std::string_view cents =
      point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  // A missing dollar part is refused, so ".50" must be typed "0.50". A sign fails the digit test
  // below, so the result is never negative.
  if (dollars.empty() || dollars.size() > 12 || cents.size() > 2) return std::nullopt;
  // "12." has a point but no cents and is refused, unlike "12".
  if (point != std::string_view::npos && cents.empty()) return std::nullopt;
  int64_t value = 0;
  for (char c : dollars) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  int64_t fraction = 0;
  for (char c : cents) {
    if (c < '0' || c > '9') return std::nullopt;
    fraction = fraction * 10 + (c - '0');
  }
  // A single digit means tens of cents: "12.5" gives value 12 and fraction 5, which becomes 50, so
  // the result is 1250.
  if (cents.size() == 1) fraction *= 10;
  return value * 100 + fraction;
}

std::string Quoted(std::string_view utf8) { return "\"" + std::string(utf8) + "\""; }

bool ParseNumber(const Field& field, std::string_view value, Assignment& out, std::string& error) {
  const std::optional<int64_t> number = WholeNumber(value);
  // The mark has two separate legal values, which a range cannot express, so its row's bounds are
  // not consulted.
  if (field.kind == FieldKind::kWinMark) {
    if (!number || (*number != 0 && *number != kWinMark)) {
      error = "winMark must be 0 or 69 (got " + Quoted(value) + ")";
      return false;
    }
  } else if (!number || *number < field.bounds.min || *number > field.bounds.max) {
    error = std::string(field.name) + " must be a whole number from " +
            std::to_string(field.bounds.min) + " to " + std::to_string(field.bounds.max) +
            " (got " + Quoted(value) + ")";
    return false;
  }
  // The narrowing comes after the check: 40000 for radioHours is refused above instead of wrapping
  // to a negative number.
  out.number = static_cast<int16_t>(*number);
  return true;
}

bool ParseText(const Field& field, std::string_view value, Assignment& out, std::string& error) {
  std::string text;
  if (!Utf8ToCp437(value, text, error)) {
    // Utf8ToCp437 leaves a bare reason in error; the field name is put in front of it here.
    error = std::string(field.name) + ": " + error;
    return false;
  }
  const std::size_t capacity = TextCapacity(field.kind);
  if (text.size() > capacity) {
    error = std::string(field.name) + " is too long: " + std::to_string(text.size()) +
            " characters, at most " + std::to_string(capacity);
    return false;
  }
  // What shows nothing (spaces, no-break spaces) is blank on every screen.
  const bool blank = ShowsNothing(text);
  if (field.kind == FieldKind::kHandle && blank) {
    // A blank handle takes the player off every list: a vanished player.
    error = "handle must have a character other than a space";
    return false;
  }
  if (field.kind == FieldKind::kRealName && blank) {
    error = "realName must not be blank: a blank realName marks an empty slot (use delete)";
    return false;
  }
  // The padding to 30 is added after the length and blank checks, so they judge what was typed and
  // not the filled-up form.
  out.text = field.kind == FieldKind::kRealName ? DoorRealName(text) : text;
  return true;
}

}  // namespace

// Slots count from 1, as the roster does, while daysAway and entries count from 0, hence slot - 1.
// The result is a copy: changes to it reach the state through PutSlot.
SlotRecord GetSlot(const GameState& state, int slot) {
  const std::size_t i = static_cast<std::size_t>(slot - 1);
  return {state.roster.At(slot), state.absence.daysAway.at(i),
          state.standing.entries.at(i).winMark};
}

// Writes all three parts of the slot without checking them, so the record should come from
// GetSlot, changed through Apply.
void PutSlot(GameState& state, int slot, const SlotRecord& record) {
  const std::size_t i = static_cast<std::size_t>(slot - 1);
  state.roster.At(slot) = record.player;
  state.absence.daysAway.at(i) = record.daysAway;
  state.standing.entries.at(i).winMark = record.winMark;
}

std::span<const Field> Fields() { return kFields; }

// The pointer leads into the static table, so it stays valid for the whole run and two lookups of
// one field compare equal.
const Field* FindField(std::string_view name) {
  for (const Field& field : kFields) {
    if (SameIgnoringCase(field.name, name)) return &field;
  }
  return nullptr;
}

std::string FieldHelp() {
  std::string help;
  for (const Field& field : kFields) {
    std::string line = "  " + std::string(field.name);
    // Pads the name to the value column. The longest name, righteousness, takes 15 of the 18
    // places with its indent; a name over 16 letters would be cut.
    line.resize(18, ' ');
    if (field.kind == FieldKind::kNumber) {
      line += std::to_string(field.bounds.min) + " to " + std::to_string(field.bounds.max);
      if (*field.meaning != '\0') line += " ";
    }
    line += field.meaning;
    help += line + "\n";
  }
  return help;
}

// On failure cp437 may hold the characters converted before the refused one, so use it only after
// true. On success error is left untouched.
bool Utf8ToCp437(std::string_view utf8, std::string& cp437, std::string& error) {
  cp437.clear();
  Utf8Decoder decoder;
  std::u32string decoded;
  for (char c : utf8) decoder.Feed(static_cast<uint8_t>(c), decoded);
  // Pending catches a sequence cut off at the end of the text, which no later byte would expose as
  // malformed.
  if (decoder.Pending() || decoder.Malformed() > 0) {
    error = "the text is not UTF-8";
    return false;
  }
  for (char32_t cp : decoded) {
    // Covers the codes below 20 hex, DEL and 80 to 9F hex. A0 hex, the no-break space, is let
    // through.
    if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) {
      char code[8];
      std::snprintf(code, sizeof code, "%02X", static_cast<unsigned>(cp));
      error = std::string("control characters are not allowed (character ") + code + " hex)";
      return false;
    }
    const std::optional<uint8_t> byte = Cp437::Get().FromUnicode(cp);
    if (!byte) {
      std::string character;
      AppendUtf8(character, cp);
      error = "\"" + character + "\" has no code page 437 form";
      return false;
    }
    cp437.push_back(static_cast<char>(*byte));
  }
  return true;
}

std::string DoorRealName(std::string_view cp437) {
  std::string name = UpperAscii(cp437);
  // Besides padding, this cuts a longer name to 30; ParseText refuses such a name before it gets
  // here.
  name.resize(30, ' ');
  return name;
}

bool ParseAssignment(std::string_view argument, Assignment& assignment, std::string& error) {
  // Splits at the first equals sign, so a value may itself contain one: "churchName=A=B" sets A=B.
  const std::size_t equals = argument.find('=');
  if (equals == std::string_view::npos) {
    error = "expected FIELD=VALUE, got " + Quoted(argument);
    return false;
  }
  const std::string_view name = argument.substr(0, equals);
  const std::string_view value = argument.substr(equals + 1);
  const Field* field = FindField(name);
  if (field == nullptr) {
    error = "no field " + Quoted(name) + "; the fields are";
    for (const Field& f : kFields) error += std::string(" ") + f.name;
    return false;
  }
  // Starts from a blank Assignment so that nothing of an earlier parse is left in it. From here on
  // field is set even when the value is then refused, so the return value decides, not the
  // pointer.
  assignment = Assignment{};
  assignment.field = field;
  if (IsText(field->kind)) return ParseText(*field, value, assignment, error);
  if (field->kind == FieldKind::kCash) {
    const std::optional<int64_t> cents = DollarsAndCents(value);
    // DollarsAndCents accepts twelve digits of dollars, so 1000000000.00 parses and is stopped by
    // this limit.
    if (!cents || *cents > kMaxCashCents) {
      error = "cash must be dollars and cents from 0 to 999999999.99, like 1234.56 (got " +
              Quoted(value) + ")";
      return false;
    }
    assignment.cash = Real48::FromDouble(static_cast<double>(*cents) / 100.0);
    return true;
  }
  return ParseNumber(*field, value, assignment, error);
}

// The field pointer must be set, since it is followed without a test. One record can take several
// assignments in turn; for the same field the last one wins.
void Apply(const Assignment& a, SlotRecord& record) {
  switch (a.field->kind) {
    case FieldKind::kNumber:
    case FieldKind::kWinMark:
      NumberOf(*a.field, record) = a.number;
      break;
    case FieldKind::kCash:
      record.player.cash = a.cash;
      break;
    case FieldKind::kRealName:
      record.player.realName = a.text;
      break;
    case FieldKind::kHandle:
      record.player.handle = a.text;
      break;
    case FieldKind::kChurchName:
      record.player.churchName = a.text;
      break;
  }
}

// Rounds away what Real48 cannot hold exactly. For -0.001 the product rounds to negative zero,
// which would otherwise print as "-0.00".
double Cents(const Real48& cash) {
  // + 0.0 turns a negative zero into zero.
  return std::round(cash.Value() * 100) / 100 + 0.0;
}

std::string ShowValue(const Field& field, const SlotRecord& record) {
  if (IsText(field.kind)) return Cp437GlyphsToUtf8(TextOf(field, record));
  if (field.kind == FieldKind::kCash) {
    // Room for the longest finite double: about 309 digits, a sign, the point, two decimals and
    // the end mark.
    char text[400];
    std::snprintf(text, sizeof text, "%.2f", Cents(record.player.cash));
    return text;
  }
  return std::to_string(NumberOf(field, record));
}

Json JsonValue(const Field& field, const SlotRecord& record) {
  if (IsText(field.kind)) return Cp437GlyphsToUtf8(TextOf(field, record));
  if (field.kind == FieldKind::kCash) return Cents(record.player.cash);
  return NumberOf(field, record);
}

Json SlotJson(const GameState& state, int slot) {
  const SlotRecord record = GetSlot(state, slot);
  Json json;
  // ordered_json keeps keys in the order they are first set, so these two must stay ahead of the
  // loop.
  json["slot"] = slot;
  json["empty"] = IsEmptySlot(record.player);
  for (const Field& field : kFields) json[field.name] = JsonValue(field, record);
  return json;
}

}  // namespace pewq::edit
