#include "edit/editor.h"

#include <algorithm>
#include <ctime>
#include <functional>
#include <ostream>
#include <utility>

#include "core/cp437.h"
#include "core/dos.h"
#include "edit/fields.h"
#include "league/play.h"
#include "league/table.h"
#include "league/wire.h"
#include "state/rules.h"

namespace pewq::edit {

namespace fs = std::filesystem;

// What a change reports once it is written: results for out, notes for err.
struct Editor::Outcome {
  std::vector<std::string> lines;
  std::vector<std::string> notes;
};

namespace {

constexpr const char* kStateFiles[] = {kAbsenceFile, kPlayerFile, kStandingFile, kBoardFile};

// Columns of a text table, each as wide as its widest cell; numbers are
// right-aligned. Widths count characters, not UTF-8 bytes.
class Table {
 public:
  struct Column {
    std::string title;
    bool number;
  };
  explicit Table(std::vector<Column> columns) : columns_(std::move(columns)) {}
  void Add(std::vector<std::string> row) { rows_.push_back(std::move(row)); }

  void Print(std::ostream& out) const {
    std::vector<std::size_t> widths;
    for (const Column& c : columns_) widths.push_back(Width(c.title));
    for (const auto& row : rows_) {
      for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], Width(row[i]));
    }
    std::vector<std::string> titles;
    for (const Column& c : columns_) titles.push_back(c.title);
    PrintRow(out, titles, widths);
    for (const auto& row : rows_) PrintRow(out, row, widths);
  }

 private:
  static std::size_t Width(const std::string& utf8) {
    return static_cast<std::size_t>(
        std::count_if(utf8.begin(), utf8.end(), [](char c) { return (c & 0xC0) != 0x80; }));
  }

  void PrintRow(std::ostream& out, const std::vector<std::string>& row,
                const std::vector<std::size_t>& widths) const {
    std::string line;
    for (std::size_t i = 0; i < row.size(); ++i) {
      const std::string pad(widths[i] - Width(row[i]), ' ');
      if (i > 0) line += "  ";
      line += columns_[i].number ? pad + row[i] : row[i] + (i + 1 < row.size() ? pad : "");
    }
    out << line << '\n';
  }

  std::vector<Column> columns_;
  std::vector<std::vector<std::string>> rows_;
};

std::string Trimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// A stored name as a terminal shows it: UTF-8, without the trailing spaces.
std::string Shown(std::string_view cp437) { return Cp437GlyphsToUtf8(Trimmed(std::string(cp437))); }

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string SlotName(const GameState& state, int slot) {
  const PlayerRecord& p = state.roster.At(slot);
  if (IsEmptySlot(p)) return "slot " + std::to_string(slot) + " (empty)";
  return "slot " + std::to_string(slot) + " (" + Shown(p.handle.view()) + ")";
}

bool ParseSlot(std::string_view text, int& slot, std::string& error) {
  const bool digits =
      !text.empty() && text.size() <= 3 &&
      std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  slot = digits ? std::stoi(std::string(text)) : 0;
  if (slot >= 1 && slot <= kMaxPlayers) return true;
  error = "no slot " + Quoted(std::string(text)) + ": a slot is a number from 1 to " +
          std::to_string(kMaxPlayers);
  return false;
}

// The visit playing a slot, if any.
const VisitInfo* VisitOf(const std::vector<VisitInfo>& visits, const PlayerRecord& record,
                         int slot) {
  for (const VisitInfo& visit : visits) {
    if (VisitPlays(visit, record, slot)) return &visit;
  }
  return nullptr;
}

std::string LocalTime(int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  char text[32] = "?";
  if (::localtime_r(&t, &tm) != nullptr) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  return text;
}

int CountMessagesTo(const MessageBoard& board, int slot) {
  return static_cast<int>(
      std::count_if(board.slots.begin(), board.slots.end(),
                    [&](const MessageRecord& m) { return m.recipient == slot; }));
}

std::string Messages(int n) { return std::to_string(n) + (n == 1 ? " message" : " messages"); }

bool IsStateFile(const std::string& file) {
  return std::any_of(std::begin(kStateFiles), std::end(kStateFiles),
                     [&](const char* name) { return file == name; });
}

}  // namespace

Editor::Editor(fs::path dir, Io io, StoreOptions options)
    : store_(std::move(dir), options), io_(io) {}

int Editor::Fail(int code, const std::string& message) {
  io_.out.flush();
  io_.err << "pewedit: " << message << '\n';
  return code;
}

int Editor::CheckFolder() {
  // Checked before the store is opened, which would leave a lock file in
  // whatever folder it was pointed at.
  const fs::path& dir = store_.dir();
  std::error_code error;
  fs::path shown = fs::absolute(dir, error).lexically_normal();
  if (shown.empty()) shown = dir;
  if (!fs::is_directory(dir, error))
    return Fail(kExitNotAGame, shown.string() + " is not a folder");
  for (const char* file : kStateFiles) {
    if (fs::exists(dir / file, error)) return kExitOk;
  }
  return Fail(kExitNotAGame, shown.string() +
                                 " is not a game folder: it has no player.dat, pewq.daz, pewq.dpi "
                                 "or msg.dat (pewsetup starts a game)");
}

int Editor::Snapshot(GameState& state) {
  if (int code = CheckFolder(); code != kExitOk) return code;
  const StateStatus status = store_.Read(state);
  if (status.ok) return kExitOk;
  if (status.lockBusy) return Fail(kExitInUse, status.Describe());
  return Fail(IsStateFile(status.file) ? kExitNotAGame : kExitWriteFailed, status.Describe());
}

int Editor::Commit(const Change& change) {
  if (int code = CheckFolder(); code != kExitOk) return code;
  Outcome outcome;
  int refused = kExitOk;
  bool read = false;
  const auto edit = [&](Transaction& t) {
    read = true;
    if (StateStatus s = t.Require({kAbsenceFile, kPlayerFile, kStandingFile, kBoardFile}); !s.ok) {
      refused = Fail(kExitNotAGame, s.Describe() + "; nothing was changed");
      return Decision::kAbort;
    }
    refused = change(t, outcome);
    return refused == kExitOk ? Decision::kWrite : Decision::kAbort;
  };
  // The change goes onto the game with the finished visits' saves applied.
  CommitReport report;
  const StateStatus status = store_.Commit(edit, &report);
  for (const std::string& save : report.refusedSaves) io_.err << "pewedit: " << save << '\n';
  if (refused != kExitOk) return refused;
  if (status.lockBusy) return Fail(kExitInUse, status.Describe() + "; nothing was changed");
  if (!status.ok) {
    // Before the files were read only a crashed program's damaged set can
    // fail without the system's reason. A failed write is reported as the
    // store saw it: the set it could not finish is finished or thrown away
    // by the next program, never left half done.
    const bool damaged = !read && status.errorNumber == 0;
    return Fail(damaged ? kExitNotAGame : kExitWriteFailed, status.Describe());
  }
  for (const std::string& line : outcome.lines) io_.out << line << '\n';
  io_.out.flush();
  for (const std::string& note : outcome.notes) io_.err << "pewedit: " << note << '\n';
  return kExitOk;
}

int Editor::ReportToLeague(Transaction& t, Outcome& outcome, int slot, const PlayerRecord& player,
                           const std::string& change) {
  // On a board in a league the other boards hear of every change to a
  // player, with the change, in the same set of files: pewleague scan
  // takes it from the league's box, logs it and sends it.
  if (change.empty() || !IsListed(player) || !league::HasLeague(store_.dir())) return kExitOk;
  const league::SysopEdit edit{static_cast<uint8_t>(slot), league::StandingsHandle(player),
                               league::TravelText(change, league::kMaxChangeLength)};
  const StateStatus s = league::AddToBox(
      t, {{league::BoxEntry::Kind::kOutgoing, league::NewOrderId(), 0,
           static_cast<uint16_t>(league::RecordType::kSysopEdit), league::EncodeSysopEdit(edit)}});
  if (!s.ok) return Fail(kExitWriteFailed, s.Describe() + "; nothing was changed");
  outcome.notes.emplace_back(
      "this board is in a league: the change goes to the other boards with "
      "the next pewleague scan");
  return kExitOk;
}

int Editor::List(bool json) {
  GameState state;
  if (int code = Snapshot(state); code != kExitOk) return code;
  if (json) {
    Json players = Json::array();
    for (int k = 1; k <= kMaxPlayers; ++k) {
      if (IsSlotTaken(state.roster.At(k))) players.push_back(SlotJson(state, k));
    }
    io_.out << players.dump(2) << '\n';
    return kExitOk;
  }
  Table table({{"Slot", true},
               {"Handle", false},
               {"Real name", false},
               {"Street", true},
               {"Church", true},
               {"Members", true},
               {"Choir", true},
               {"Cash", true},
               {"Righteous", true},
               {"Scandals", true},
               {"Minutes", true},
               {"Away", true}});
  bool any = false;
  for (int k = 1; k <= kMaxPlayers; ++k) {
    const PlayerRecord& p = state.roster.At(k);
    if (IsEmptySlot(p)) continue;
    any = true;
    table.Add({std::to_string(k), Shown(p.handle.view()), Shown(p.realName.view()),
               std::to_string(p.street), std::to_string(p.churchStreet), std::to_string(p.members),
               std::to_string(p.choir), WholeDollars(p.cash.Value()),
               std::to_string(p.righteousness), std::to_string(p.scandals),
               std::to_string(p.dailyTime),
               std::to_string(state.absence.daysAway[static_cast<std::size_t>(k - 1)])});
  }
  if (!any) {
    io_.out << "No players yet.\n";
    return kExitOk;
  }
  table.Print(io_.out);
  return kExitOk;
}

int Editor::Show(std::string_view player, bool json) {
  GameState state;
  if (int code = Snapshot(state); code != kExitOk) return code;

  int slot = 0;
  std::string error;
  const bool digits = !player.empty() && std::all_of(player.begin(), player.end(),
                                                     [](char c) { return c >= '0' && c <= '9'; });
  if (digits) {
    if (!ParseSlot(player, slot, error)) return Fail(kExitBadInput, error);
  } else {
    // A handle, then a real name; exactly first, then ignoring case and
    // trailing spaces. More than one player is no answer.
    std::string wanted;
    if (!Utf8ToCp437(player, wanted, error)) wanted.clear();
    auto fold = [](std::string text) { return UpperAscii(Trimmed(std::move(text))); };
    using Test = std::function<bool(const PlayerRecord&)>;
    const Test tests[] = {
        [&](const PlayerRecord& p) { return p.handle.str() == wanted; },
        [&](const PlayerRecord& p) { return fold(p.handle.str()) == fold(wanted); },
        [&](const PlayerRecord& p) { return fold(p.realName.str()) == fold(wanted); },
    };
    for (const Test& test : tests) {
      std::vector<int> found;
      for (int k = 1; k <= kMaxPlayers && !wanted.empty(); ++k) {
        if (IsSlotTaken(state.roster.At(k)) && test(state.roster.At(k))) found.push_back(k);
      }
      if (found.size() > 1) {
        std::string slots;
        for (int k : found) slots += (slots.empty() ? "" : ", ") + std::to_string(k);
        return Fail(kExitBadInput, "more than one player is " + Quoted(std::string(player)) +
                                       " (slots " + slots + "); name the slot");
      }
      if (found.size() == 1) {
        slot = found[0];
        break;
      }
    }
    if (slot == 0) return Fail(kExitBadInput, "no player " + Quoted(std::string(player)));
  }

  const SlotRecord record = GetSlot(state, slot);
  const std::vector<VisitInfo> visits = store_.Visits();
  std::vector<int> nodes;
  for (const VisitInfo& visit : visits) {
    if (VisitPlays(visit, record.player, slot)) nodes.push_back(visit.node);
  }
  std::vector<std::pair<int, std::string>> messages;
  for (int i = 1; i <= kMessageSlots; ++i) {
    const MessageRecord& m = state.board.slots[static_cast<std::size_t>(i - 1)];
    if (m.recipient == slot) messages.emplace_back(i, Cp437GlyphsToUtf8(m.text.view()));
  }

  if (json) {
    Json out = SlotJson(state, slot);
    out["playingOnNodes"] = nodes;
    out["messages"] = Json::array();
    for (const auto& [i, text] : messages) out["messages"].push_back({{"slot", i}, {"text", text}});
    io_.out << out.dump(2) << '\n';
    return kExitOk;
  }
  std::string title = "Slot " + std::to_string(slot);
  if (IsEmptySlot(record.player)) title += ": empty";
  for (int node : nodes) title += ", playing now on node " + std::to_string(node);
  io_.out << title << '\n';
  for (const Field& field : Fields()) {
    std::string name = field.name;
    name.resize(15, ' ');
    std::string value = ShowValue(field, record);
    if (field.kind != FieldKind::kNumber && field.kind != FieldKind::kWinMark &&
        field.kind != FieldKind::kCash) {
      value = Quoted(value);  // texts whole, trailing spaces and all
    }
    io_.out << "  " << name << value << '\n';
  }
  io_.out << '\n';
  if (messages.empty()) {
    io_.out << "No messages waiting.\n";
    return kExitOk;
  }
  io_.out << "Messages waiting (" << messages.size() << "):\n";
  for (const auto& [i, text] : messages) {
    std::string number = std::to_string(i);
    number.insert(0, 3 - std::min<std::size_t>(3, number.size()), ' ');
    io_.out << "  " << number << "  " << text << '\n';
  }
  return kExitOk;
}

int Editor::Set(std::string_view slot_text, const std::vector<std::string>& arguments) {
  int slot = 0;
  std::string error;
  if (!ParseSlot(slot_text, slot, error)) return Fail(kExitBadInput, error);
  std::vector<Assignment> assignments;
  for (const std::string& argument : arguments) {
    Assignment a;
    if (!ParseAssignment(argument, a, error))
      return Fail(kExitBadInput, error + "; nothing was changed");
    for (const Assignment& earlier : assignments) {
      if (earlier.field == a.field) {
        return Fail(kExitBadInput,
                    std::string(a.field->name) + " is given twice; nothing was changed");
      }
    }
    assignments.push_back(std::move(a));
  }
  auto gives = [&](FieldKind kind) {
    return std::any_of(assignments.begin(), assignments.end(),
                       [&](const Assignment& a) { return a.field->kind == kind; });
  };

  return Commit([&](Transaction& t, Outcome& outcome) {
    GameState& state = t.state();
    const SlotRecord before = GetSlot(state, slot);
    SlotRecord after = before;
    for (const Assignment& a : assignments) Apply(a, after);

    if (IsEmptySlot(before.player) && !(gives(FieldKind::kRealName) && gives(FieldKind::kHandle))) {
      return Fail(kExitBadInput, "slot " + std::to_string(slot) +
                                     " is empty; give it a player with both realName= and handle=; "
                                     "nothing was changed");
    }
    if (!(after.player.realName == before.player.realName)) {
      // Another name is another player: a visit under way for either name
      // would save onto the wrong player, or be dropped.
      for (const VisitInfo& visit : t.visits()) {
        const bool playing_here = VisitPlays(visit, before.player, slot);
        if (playing_here || visit.realName == after.player.realName) {
          return Fail(kExitInUse,
                      std::string(playing_here ? SlotName(state, slot) : "a caller of that name") +
                          " is playing on node " + std::to_string(visit.node) +
                          " now; a realName can change only when nobody of either name "
                          "is playing; nothing was changed");
        }
      }
      for (int k = 1; k <= kMaxPlayers; ++k) {
        if (k != slot && state.roster.At(k).realName == after.player.realName) {
          return Fail(kExitBadInput,
                      "realName " + Quoted(Shown(after.player.realName.view())) + " is " +
                          SlotName(state, k) +
                          "'s already; one player cannot hold two slots; nothing was "
                          "changed");
        }
      }
    }

    const std::string who = SlotName(state, slot);
    PutSlot(state, slot, after);
    for (const Assignment& a : assignments) {
      const Field& f = *a.field;
      const bool text = f.kind == FieldKind::kRealName || f.kind == FieldKind::kHandle ||
                        f.kind == FieldKind::kChurchName;
      // Texts whole, as stored: a trailing space is a change too.
      auto shown = [&](const SlotRecord& r) {
        return text ? Quoted(ShowValue(f, r)) : ShowValue(f, r);
      };
      const std::string was = shown(before), is = shown(after);
      outcome.lines.push_back(who + ": " + f.name + " " + was +
                              (was == is ? " (unchanged)" : " -> " + is));
    }
    const bool congregation =
        std::any_of(assignments.begin(), assignments.end(), [](const Assignment& a) {
          const std::string_view name = a.field->name;
          return name == "members" || name == "choir" || name == "churchStreet";
        });
    if (congregation &&
        ChurchRoom(after.player) < int32_t{after.player.members} + after.player.choir) {
      outcome.notes.push_back("members and choir (" +
                              std::to_string(int32_t{after.player.members} + after.player.choir) +
                              ") are more than the church on street " +
                              std::to_string(after.player.churchStreet) + " has room for (" +
                              std::to_string(ChurchRoom(after.player)) +
                              "); the nightly run will cut the members to fit");
    }
    if (const VisitInfo* visit = VisitOf(t.visits(), after.player, slot)) {
      outcome.notes.push_back(who + " is playing on node " + std::to_string(visit->node) +
                              " now; the visit's own changes are added to these when it ends");
    }
    std::string change;
    for (const Assignment& a : assignments) {
      const Field& f = *a.field;
      const std::string was = ShowValue(f, before), is = ShowValue(f, after);
      if (was == is) continue;
      const bool text = f.kind == FieldKind::kRealName || f.kind == FieldKind::kHandle ||
                        f.kind == FieldKind::kChurchName;
      change += std::string(change.empty() ? "" : ", ") + f.name +
                (text ? " changed" : " " + was + " -> " + is);
    }
    return ReportToLeague(t, outcome, slot, IsListed(after.player) ? after.player : before.player,
                          change);
  });
}

int Editor::Delete(std::string_view slot_text) {
  int slot = 0;
  std::string error;
  if (!ParseSlot(slot_text, slot, error)) return Fail(kExitBadInput, error);
  return Commit([&](Transaction& t, Outcome& outcome) {
    GameState& state = t.state();
    const std::string who = SlotName(state, slot);
    if (const VisitInfo* visit = VisitOf(t.visits(), state.roster.At(slot), slot)) {
      return Fail(kExitInUse,
                  who + " is playing on node " + std::to_string(visit->node) +
                      " now; delete the player after the visit ends; nothing was changed");
    }
    const bool was_empty = IsEmptySlot(state.roster.At(slot));
    const int messages = CountMessagesTo(state.board, slot);
    const PlayerRecord gone = state.roster.At(slot);
    PurgePlayer(state.roster.At(slot));
    const std::size_t i = static_cast<std::size_t>(slot - 1);
    state.absence.daysAway[i] = 0;
    // A deleted winner takes the win along; the game opens again.
    state.standing.entries[i] = StandingEntry{};
    ClearMessagesFor(state.board, slot);
    outcome.lines.push_back(who + (was_empty ? " was already empty" : " deleted") + "; " +
                            Messages(messages) + " to it removed");
    return ReportToLeague(t, outcome, slot, gone, was_empty ? "" : "deleted");
  });
}

int Editor::Post(std::string_view to, std::string_view utf8) {
  const bool all = to == "all" || to == "ALL";
  int slot = 0;
  std::string error;
  if (!all && !ParseSlot(to, slot, error)) return Fail(kExitBadInput, error + " (or all)");
  std::string text;
  if (!Utf8ToCp437(utf8, text, error)) return Fail(kExitBadInput, "the message: " + error);
  if (text.find_first_not_of(' ') == std::string::npos)
    return Fail(kExitBadInput, "the message is empty");
  if (text.size() > kMessageLength) {
    return Fail(kExitBadInput, "the message is too long: " + std::to_string(text.size()) +
                                   " characters, at most " + std::to_string(kMessageLength));
  }
  return Commit([&](Transaction& t, Outcome& outcome) {
    GameState& state = t.state();
    std::vector<int> targets;
    for (int k = 1; k <= kMaxPlayers; ++k) {
      if ((all || k == slot) && IsSlotTaken(state.roster.At(k))) targets.push_back(k);
    }
    if (targets.empty()) {
      return Fail(kExitBadInput, all ? "there are no players to post to"
                                     : "slot " + std::to_string(slot) +
                                           " is empty; the message would wait for the next new "
                                           "player there");
    }
    for (int k : targets) {
      const int message = FindFreeMessageSlot(state.board);
      const MessageRecord& old = state.board.slots[static_cast<std::size_t>(message - 1)];
      if (old.recipient != 0) {
        outcome.notes.push_back("the message board is full: the message to " + SlotName(state, k) +
                                " replaced message " + std::to_string(message) + " to slot " +
                                std::to_string(old.recipient) + ", " +
                                Quoted(Cp437GlyphsToUtf8(old.text.view())));
      }
      PostMessage(state.board, k, text);
      outcome.lines.push_back("posted to " + SlotName(state, k) + " as message " +
                              std::to_string(message));
    }
    return kExitOk;
  });
}

int Editor::ClearMessages(const std::optional<std::string>& slot_text) {
  int slot = 0;
  std::string error;
  if (slot_text && !ParseSlot(*slot_text, slot, error)) return Fail(kExitBadInput, error);
  return Commit([&](Transaction& t, Outcome& outcome) {
    MessageBoard& board = t.state().board;
    int freed = 0;
    if (slot != 0) {
      freed = CountMessagesTo(board, slot);
      ClearMessagesFor(board, slot);
      outcome.lines.push_back("freed " + Messages(freed) + " to " + SlotName(t.state(), slot));
      return kExitOk;
    }
    for (MessageRecord& m : board.slots) {
      if (m.recipient == 0) continue;
      ++freed;
      m.recipient = 0;
      m.text = " ";
    }
    outcome.lines.push_back("freed " + Messages(freed));
    return kExitOk;
  });
}

int Editor::Export(bool public_only) {
  GameState state;
  if (int code = Snapshot(state); code != kExitOk) return code;
  Json game;
  game["purgeAfterDays"] = state.absence.purgeAfterDays;
  const int winner = Winner(state.standing);
  game["winner"] = winner == 0 ? Json(nullptr) : Json(winner);
  game["players"] = Json::array();
  for (int k = 1; k <= kMaxPlayers; ++k) {
    Json player = SlotJson(state, k);
    if (public_only) player.erase("realName");
    game["players"].push_back(std::move(player));
  }
  if (!public_only) {
    game["messages"] = Json::array();
    for (int i = 1; i <= kMessageSlots; ++i) {
      const MessageRecord& m = state.board.slots[static_cast<std::size_t>(i - 1)];
      if (m.recipient == 0) continue;
      game["messages"].push_back(
          {{"slot", i}, {"recipient", m.recipient}, {"text", Cp437GlyphsToUtf8(m.text.view())}});
    }
  }
  io_.out << game.dump(2) << '\n';
  return kExitOk;
}

int Editor::Who(bool json) {
  if (int code = CheckFolder(); code != kExitOk) return code;
  const std::vector<VisitInfo> visits = store_.Visits();
  if (json) {
    Json list = Json::array();
    for (const VisitInfo& v : visits) {
      list.push_back({{"node", v.node},
                      {"slot", v.slot},
                      {"handle", Cp437GlyphsToUtf8(v.handle.view())},
                      {"realName", Cp437GlyphsToUtf8(v.realName.view())},
                      {"startTime", v.startTime},
                      {"pid", v.pid}});
    }
    io_.out << list.dump(2) << '\n';
    return kExitOk;
  }
  if (visits.empty()) {
    io_.out << "Nobody is playing.\n";
    return kExitOk;
  }
  Table table(
      {{"Node", true}, {"Slot", true}, {"Handle", false}, {"Real name", false}, {"Since", false}});
  for (const VisitInfo& v : visits) {
    table.Add({std::to_string(v.node), v.slot == 0 ? "-" : std::to_string(v.slot),
               Shown(v.handle.view()), Shown(v.realName.view()), LocalTime(v.startTime)});
  }
  table.Print(io_.out);
  return kExitOk;
}

}  // namespace pewq::edit
