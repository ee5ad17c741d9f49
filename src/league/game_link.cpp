/*
 * Carries league mail between the league's database and the game's own files. Settle does a due
 * reset first; then, in one commit of the game files, it gathers outgoing entries from the box and
 * lets ApplyEffect carry out pending orders and results; last it records them in the database. The
 * two stores do not change in one step, so the box, written with the game files, keeps a mark for
 * an applied effect. A run cut off in between finds the marks the next time and does not apply the
 * effect twice, which holds only while the files are written before the database.
 */
#include "league/game_link.h"

#include <array>
#include <cstdlib>
#include <map>
#include <set>
#include <utility>

#include "core/cp437.h"
#include "core/system_random.h"
#include "league/play.h"
#include "league/table.h"
#include "setup/setup.h"
#include "state/records.h"
#include "state/rules.h"

namespace pewq::league {

namespace {

constexpr int16_t kDefaultPurgeDays = 30;

// A counter with an odd step, so its state passes through all 2^64 values before one repeats,
// whatever the seed; the shifts and multiplications mix it into the value returned.
uint64_t SplitMix(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Whether the slot still holds the player an order or a result names.
bool Holds(const PlayerRecord& record, const std::string& handle) {
  // The slot alone is not enough: it may have gone to somebody else since the order was written.
  // The handle must be in the form StandingsHandle gives.
  return IsListed(record) && StandingsHandle(record) == handle;
}

std::string Describe(const VisitInfo& visit) {
  std::string text = "node " + std::to_string(visit.node);
  PlayerRecord named;
  named.handle = visit.handle;
  const std::string handle = StandingsHandle(named);
  if (!handle.empty()) text += " (" + handle + ")";
  return text;
}

// An entry of the box for the log.
std::string DescribeEntry(const BoxEntry& e) {
  if (e.type == static_cast<uint16_t>(RecordType::kSysopEdit)) {
    const Decoded<SysopEdit> d = DecodeSysopEdit(e.body);
    if (d.value) {
      return "the sysop's edit of slot " + std::to_string(d.value->slot) + " (" +
             Cp437GlyphsToUtf8(d.value->handle) + "): " + Cp437GlyphsToUtf8(d.value->change) +
             "; it goes to the league";
    }
  }
  if (e.type == static_cast<uint16_t>(RecordType::kOrder)) {
    const Decoded<Order> d = DecodeOrder(e.body);
    if (d.value) {
      static constexpr const char* kKinds[] = {"", "a sabotage", "a spy's notice", "a letter"};
      return std::string(kKinds[static_cast<int>(d.value->kind)]) + " of slot " +
             std::to_string(d.value->fromSlot) + " (" + Cp437GlyphsToUtf8(d.value->fromHandle) +
             ") against " + Cp437GlyphsToUtf8(d.value->toHandle) + " of node " +
             std::to_string(e.destination);
    }
  }
  return "an entry of type " + std::to_string(e.type) + " that this pewleague does not send";
}

}  // namespace

Dice::Dice(std::optional<uint64_t> seed) {
  if (seed) {
    state_ = *seed;
    return;
  }
  std::array<uint8_t, 8> random{};
  (void)SystemRandomBytes(random);  // none from the kernel: a fixed, still fair, sequence
  for (uint8_t b : random) state_ = (state_ << 8) | b;
}

uint64_t Dice::Next() { return SplitMix(state_); }

// Gives 0 to n - 1. For n of 1 or less the answer is 0 and the sequence does not move on.
int Dice::Draw(int n) {
  if (n <= 1) return 0;
  const auto range = static_cast<uint64_t>(n);
  // Uniform: draws past the last whole multiple of n are drawn again.
  const uint64_t limit = UINT64_MAX - UINT64_MAX % range;
  // For n = 10, UINT64_MAX % 10 is 5, so the limit is UINT64_MAX - 5 and the six values from there
  // up are drawn again; without that, the remainders 0 to 5 would come slightly more often.
  uint64_t x = Next();
  while (x >= limit) x = Next();
  return static_cast<int>(x % range);
}

std::optional<uint64_t> SeedFromEnvironment() {
  const char* text = std::getenv("PEWQ_RANDOM_SEED");
  if (text == nullptr || *text == '\0') return std::nullopt;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 10);
  if (end == nullptr || *end != '\0') return std::nullopt;
  return static_cast<uint64_t>(value);
}

// The board's name is the part that gives way: with 10 characters left, a name of 14 keeps its
// first 10. If the other parts already fill kMessageLength it is left out, and the line is not cut
// further.
std::string NamedLine(std::string_view prefix, std::string_view handle, std::string_view joint,
                      std::string_view bbs, std::string_view rest) {
  const std::size_t fixed = prefix.size() + handle.size() + joint.size() + rest.size();
  const std::size_t room = fixed < kMessageLength ? kMessageLength - fixed : 0;
  std::string line(prefix);
  line += handle;
  line += joint;
  line += bbs.substr(0, room);
  line += rest;
  return line;
}

// Changes the state in memory; the caller commits it. The bytes returned are the answer to store
// with the effect: an encoded Result for a sabotage on a slot in range, empty for a spy, a letter
// or a result. bbs is the other board's name as the messages show it.
std::vector<uint8_t> ApplyEffect(GameState& state, const PendingEffect& effect, Dice& dice,
                                 bool adult, const std::string& bbs) {
  const Order& o = effect.order;
  if (effect.kind == PendingEffect::Kind::kResult) {
    // The caller who sent the order learns how it went, while still there.
    if (o.fromSlot < 1 || o.fromSlot > kMaxPlayers) return {};
    if (!Holds(state.roster.At(o.fromSlot), o.fromHandle)) return {};
    MessageBoard& board = state.board;
    const Result& r = effect.result;
    switch (r.outcome) {
      case Outcome::kScandal:
        PostMessage(board, o.fromSlot, "Oh man what a scandal!!!  Headline news!!");
        PostMessage(board, o.fromSlot,
                    NamedLine("", r.victimHandle, " of ", bbs, " was caught with your whore"));
        break;
      case Outcome::kViceSquad:
        PostMessage(board, o.fromSlot, "Sorry the whore you hired got nabbed by the vice squad");
        PostMessage(board, o.fromSlot, NamedLine("No effect to ", r.victimHandle, " of ", bbs, ""));
        break;
      case Outcome::kBounced:
        PostMessage(board, o.fromSlot,
                    NamedLine("Your whore found no ", r.victimHandle, " on ", bbs, ":"));
        PostMessage(board, o.fromSlot, r.reason);
        break;
    }
    return {};
  }

  if (o.toSlot < 1 || o.toSlot > kMaxPlayers) return {};
  PlayerRecord& victim = state.roster.At(o.toSlot);
  const bool there = Holds(victim, o.toHandle);
  switch (o.kind) {
    case OrderKind::kSabotage: {
      Result r;
      r.orderId = o.id;
      r.whore = o.whore;
      r.victimHandle = o.toHandle;
      if (!there) {
        r.outcome = Outcome::kBounced;
        r.reason = IsListed(victim) ? "another preacher has that place there now"
                                    : "that preacher has left the game there";
        return EncodeResult(r);
      }
      // The roll of the game's own sabotage: 1..10n, 10 and above succeeds.
      const int n = o.whore;
      // Draw(10 * n) + 1 gives 1 to 10n, and 1 to 9 fail. With n = 1 just the 10 succeeds, one
      // chance in ten; with n = 3 it is 21 of 30. With n = 0 Draw gives 0, so s is 1 and the
      // attempt fails.
      const int s = dice.Draw(10 * n) + 1;
      if (s <= 9) {
        r.outcome = Outcome::kViceSquad;
        return EncodeResult(r);
      }
      // Taken before ScandalOnVictim changes the record, since the losses reported are the
      // differences: 500 members before and 450 after give a membersLost of 50.
      const double cash = victim.cash.Value();
      const int16_t members = victim.members;
      ScandalOnVictim(victim, n, adult);
      r.outcome = Outcome::kScandal;
      r.cashLost = cash - victim.cash.Value();
      r.membersLost = static_cast<int16_t>(members - victim.members);
      PostMessage(state.board, o.toSlot,
                  NamedLine("", o.fromHandle, " of ", bbs, " sabotaged you."));
      PostMessage(state.board, o.toSlot, "Check your stats for losses");
      return EncodeResult(r);
    }
    case OrderKind::kSpy:
      if (there) {
        PostMessage(state.board, o.toSlot,
                    NamedLine("", o.fromHandle, " of ", bbs, " spied on you."));
      }
      return {};
    case OrderKind::kLetter:
      if (there) {
        PostMessage(state.board, o.toSlot, NamedLine("", o.fromHandle, " of ", bbs, " writes:"));
        PostMessage(state.board, o.toSlot, o.text);
      }
      return {};
  }
  return {};
}

SettleReport Settle(Board& board, GameStore& store, Dice& dice, const Moment& moment,
                    const StepHook& step) {
  SettleReport report;
  auto failed = [&report](const StateStatus& s) {
    report.ok = false;
    report.busy = s.lockBusy;
    report.error = s.Describe();
    return report;
  };
  auto notify = [&step](std::string_view what) {
    if (step) step(what);
  };
  LeagueInfo info = board.Info();
  if (!board.ok()) {
    report.ok = false;
    report.error = board.error();
    report.busy = board.busy();
    return report;
  }
  if (!info.welcomed()) return report;

  if (info.resetDue != 0) {
    bool already = false;
    std::vector<VisitInfo> playing;
    const StateStatus s = store.Commit([&](Transaction& t) {
      Box box;
      // The box already has the new game's number: an earlier run replaced the files but its
      // FilesReset was not recorded. The files stay as they are, and just the database is brought
      // up to date below.
      if (ReadBox(t, box).ok && box.gameId == info.resetDue) {
        already = true;
        return Decision::kAbort;
      }
      // As pewsetup: never under a caller's feet.
      if (!t.visits().empty()) {
        playing = t.visits();
        return Decision::kAbort;
      }
      int16_t days = kDefaultPurgeDays;
      if (t.status(kAbsenceFile).ok) {
        const int16_t kept = t.state().absence.purgeAfterDays;
        if (kept >= 10 && kept <= 100) days = kept;
      }
      t.state() = FreshGame(days);
      t.RewriteAll();
      // The number goes in with the fresh files in one commit, which is what the check above
      // relies on. The old game's entries go with its box.
      WriteBox(t, Box{info.resetDue, {}});
      return Decision::kWrite;
    });
    if (!s.ok) return failed(s);
    // A game in use puts the reset off: nothing was written, the reset stays due, and returning
    // here keeps pending effects out of the game that is about to end.
    if (!playing.empty()) {
      for (const VisitInfo& v : playing) report.resetWaitsFor.push_back(Describe(v));
      return report;
    }
    notify("files reset");
    if (std::string error = board.FilesReset(info.resetDue); !error.empty()) {
      report.ok = false;
      report.error = error;
      report.busy = board.busy();
      return report;
    }
    notify("reset recorded");
    report.resetStarted = !already;
    if (!already) report.log.emplace_back("the game's files started the league's new game");
    info = board.Info();
  }

  const std::vector<PendingEffect> effects = board.PendingEffects();
  if (effects.empty() && !BoxMayHoldEntries(store.dir())) return report;
  std::map<uint16_t, std::string> names;
  for (const NodeInfo& n : board.Nodes()) names[n.node] = n.bbs;
  auto name_of = [&names](uint16_t node) {
    const auto found = names.find(node);
    return found != names.end() ? found->second : "node " + std::to_string(node);
  };
  const bool adult = info.edition == "adult";

  std::vector<BoxEntry> taken;
  std::vector<std::pair<int64_t, std::vector<uint8_t>>> outcomes;
  std::vector<uint64_t> dropped;
  std::vector<std::string> applied_log;
  // An abort leaves the commit's own status good, so an error found inside the body is carried out
  // through this.
  StateStatus problem;
  CommitReport written;
  const StateStatus s = store.Commit(
      [&](Transaction& t) {
        taken.clear();
        outcomes.clear();
        dropped.clear();
        applied_log.clear();
        problem = t.Require({kAbsenceFile, kPlayerFile, kStandingFile, kBoardFile});
        if (!problem.ok) return Decision::kAbort;
        Box box;
        problem = ReadBox(t, box);
        if (!problem.ok) return Decision::kAbort;
        Box next;
        next.gameId = box.gameId != 0 ? box.gameId : info.gameId;
        std::set<int64_t> settled;
        for (const BoxEntry& e : box.entries) {
          if (e.kind == BoxEntry::Kind::kOutgoing) {
            // Taken in before: the database has it, the box need not.
            if (board.HasTaken(e.id)) {
              dropped.push_back(e.id);
              continue;
            }
            // The entry stays in the box for now; a later run drops it, once HasTaken shows that
            // the database has it.
            taken.push_back(e);
          } else {
            const auto key = static_cast<int64_t>(e.id);
            // The database knows it was applied: the mark can go.
            if (!board.IsOpenEffect(key)) continue;
            // The effect was applied but not yet recorded. Its stored outcome is passed on as it
            // is, so a sabotage is not rolled a second time with a different answer.
            settled.insert(key);
            outcomes.emplace_back(key, e.body);
          }
          next.entries.push_back(e);
        }
        for (const PendingEffect& effect : effects) {
          if (settled.count(effect.key) != 0) continue;
          const uint16_t from =
              effect.kind == PendingEffect::Kind::kResult ? effect.orderNode : effect.origin;
          std::vector<uint8_t> outcome = ApplyEffect(t.state(), effect, dice, adult, name_of(from));
          next.entries.push_back(
              {BoxEntry::Kind::kSettled, static_cast<uint64_t>(effect.key), 0, 0, outcome});
          outcomes.emplace_back(effect.key, std::move(outcome));
          applied_log.push_back(
              (effect.kind == PendingEffect::Kind::kResult ? "the result of order " : "order ") +
              std::to_string(effect.order.id) + " from node " + std::to_string(effect.origin));
        }
        // Nothing in the files has to change, yet taken and outcomes still go to the database: a
        // box with one new outgoing entry needs no write, but the entry is recorded.
        if (next.entries == box.entries && applied_log.empty()) return Decision::kAbort;
        WriteBox(t, next);
        return Decision::kWrite;
      },
      &written);
  if (!s.ok) return failed(s);
  if (!problem.ok) return failed(problem);
  notify("box settled");
  // Entries dropped from the box may leave the database only once the box
  // without them is in place.
  if (!written.written) dropped.clear();
  if (taken.empty() && outcomes.empty() && dropped.empty()) return report;
  // If this fails, the taken entries and the marks are still in the box, so the next run offers
  // them again.
  if (std::string error = board.RecordSettled(taken, outcomes, dropped, moment); !error.empty()) {
    report.ok = false;
    report.error = error;
    report.busy = board.busy();
    return report;
  }
  notify("league recorded");
  // Counts the effects applied in this run; marks left by an earlier one are recorded but not
  // counted.
  report.applied = static_cast<int>(applied_log.size());
  report.taken = static_cast<int>(taken.size());
  for (const std::string& line : applied_log) report.log.push_back("applied " + line);
  for (const BoxEntry& e : taken) report.log.push_back("took " + DescribeEntry(e));
  return report;
}

}  // namespace pewq::league
