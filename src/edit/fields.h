// The fields of a roster slot as the sysop's editor names, checks, shows and
// exports them: every field of the player record by its record name, then
// the slot's days away and winner mark from the other two files. One table
// drives `set`, `show` and every JSON output, so their names never differ.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>

#include "state/records.h"
#include "state/rules.h"
#include "state/state_files.h"

namespace pewq::edit {

using Json = nlohmann::ordered_json;

// A slot's record and its entries in pewq.daz and pewq.dpi.
struct SlotRecord {
  PlayerRecord player;
  int16_t daysAway = 0;
  int16_t winMark = 0;
};
SlotRecord GetSlot(const GameState& state, int slot);
void PutSlot(GameState& state, int slot, const SlotRecord& record);

enum class FieldKind { kNumber, kWinMark, kCash, kRealName, kHandle, kChurchName };

struct Field {
  const char* name;
  FieldKind kind;
  Bounds bounds{};                            // numbers
  int16_t PlayerRecord::*number = nullptr;    // a number of the record, or
  int16_t SlotRecord::*slotNumber = nullptr;  // daysAway, winMark
  const char* meaning = "";
};

// In record order, then daysAway and winMark.
std::span<const Field> Fields();
// By name; letter case does not matter. nullptr when there is none.
const Field* FindField(std::string_view name);
// The accepted values of every field, one line each, for --help.
std::string FieldHelp();

// Money is set as dollars and cents; below 2^30 a Real48 tells every cent
// from its neighbours, so what is set is what is shown.
inline constexpr int64_t kMaxCashCents = 99999999999;  // 999,999,999.99

// Text typed as UTF-8 in code page 437; false with a reason when the text is
// not UTF-8, holds a control character, or a character code page 437 lacks.
[[nodiscard]] bool Utf8ToCp437(std::string_view utf8, std::string& cp437, std::string& error);

// The name the door builds for a caller (first and last name upper-cased,
// a..z only, padded with spaces to 30): a realName stored in this form is
// the one a caller of that name is matched to.
std::string DoorRealName(std::string_view cp437);

// One FIELD=VALUE, checked against its field and ready to store.
struct Assignment {
  const Field* field = nullptr;
  int16_t number = 0;
  Real48 cash;
  std::string text;  // code page 437; a realName in the door's form
};
[[nodiscard]] bool ParseAssignment(std::string_view argument, Assignment& assignment,
                                   std::string& error);
void Apply(const Assignment& assignment, SlotRecord& record);

// A field's value as text (UTF-8; cash with its cents), and as JSON.
std::string ShowValue(const Field& field, const SlotRecord& record);
Json JsonValue(const Field& field, const SlotRecord& record);
// Money to the cent, as shown and exported.
double Cents(const Real48& cash);

// Every field of one slot, with "slot" and "empty" first.
Json SlotJson(const GameState& state, int slot);

}  // namespace pewq::edit
