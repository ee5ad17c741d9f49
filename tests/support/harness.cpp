#include "tests/support/harness.h"

#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "state/state_files.h"

namespace pewq::testing {

// ---------------------------------------------------------------- ScriptedLink

void ScriptedLink::Type(std::string_view keys) {
  for (char c : keys) input_.push_back(static_cast<uint8_t>(c));
}

void ScriptedLink::TypeAfter(std::string_view prompt, std::string_view keys) {
  if (gates_.empty()) gate_from_ = sent_.size();
  gates_.push_back({std::string(prompt), std::string(keys), {}});
  OpenGates();
}

void ScriptedLink::RunAfter(std::string_view prompt, std::function<void()> action) {
  if (gates_.empty()) gate_from_ = sent_.size();
  gates_.push_back({std::string(prompt), {}, std::move(action)});
  OpenGates();
}

void ScriptedLink::OpenGates() {
  while (!gates_.empty()) {
    std::size_t at = sent_.find(gates_.front().prompt, gate_from_);
    if (at == std::string::npos) return;
    gate_from_ = at + gates_.front().prompt.size();
    Gate gate = std::move(gates_.front());
    gates_.pop_front();
    Type(gate.keys);
    if (gate.action) gate.action();
  }
}

void ScriptedLink::DropCarrierAfter(std::size_t keys) { drop_after_ = static_cast<long>(keys); }

std::string ScriptedLink::TakeSent() {
  if (flush_hook_) flush_hook_();
  gate_from_ = 0;
  return std::exchange(sent_, {});
}

void ScriptedLink::Send(std::string_view bytes) {
  ++send_calls_;
  sent_.append(bytes);
  OpenGates();
}

bool ScriptedLink::ByteAvailable() { return Carrier() && !input_.empty(); }

uint8_t ScriptedLink::Receive() {
  if (input_.empty()) {
    ADD_FAILURE() << "Receive() without a byte available";
    return 0;
  }
  uint8_t byte = input_.front();
  input_.pop_front();
  if (drop_after_ > 0) --drop_after_;
  return byte;
}

bool ScriptedLink::Carrier() { return drop_after_ != 0 && !hung_up_ && !closed_; }

// ------------------------------------------------------------------- FakeClock

void FakeClock::AdvanceMs(int64_t milliseconds) {
  constexpr int64_t kDayMs = 24LL * 3600 * 1000;
  steady += milliseconds;
  int64_t total = ((now.hour * 60LL + now.minute) * 60 + now.second) * 1000 + now.hundredths * 10 +
                  below_hundredths_ + milliseconds;
  total %= kDayMs;
  if (total < 0) total += kDayMs;
  below_hundredths_ = total % 10;
  now.hundredths = static_cast<int>(total / 10 % 100);
  now.second = static_cast<int>(total / 1000 % 60);
  now.minute = static_cast<int>(total / 60'000 % 60);
  now.hour = static_cast<int>(total / 3'600'000);
}

void FakeClock::Wait(std::span<pollfd> /*fds*/, int timeout_ms) {
  waits.push_back(timeout_ms);
  if (onWait && onWait(timeout_ms)) return;
  if (timeout_ms >= 0) {
    AdvanceMs(timeout_ms);
    return;
  }
  if (!onEndlessWait) {
    ADD_FAILURE() << "the door waits for ever";
    throw std::runtime_error("endless wait");
  }
  onEndlessWait();
}

// -------------------------------------------------------------- ScriptedRandom

ScriptedRandom& ScriptedRandom::Expect(int n, int value) {
  script_.emplace_back(n, value);
  return *this;
}

int ScriptedRandom::Draw(int n) {
  if (script_.empty()) {
    ADD_FAILURE() << "unexpected random draw of 0.." << n - 1 << " past the script";
    return 0;
  }
  auto [expected_n, value] = script_.front();
  script_.pop_front();
  if (expected_n != n) {
    ADD_FAILURE() << "random draw of 0.." << n - 1 << " where the script expects 0.."
                  << expected_n - 1;
    return 0;
  }
  if (value < 0 || value >= n) ADD_FAILURE() << "scripted value " << value << " outside 0.." << n - 1;
  return value;
}

// -------------------------------------------------------------------- Renderer

namespace {

constexpr int kRows = 25;
constexpr int kColumns = 80;

class Renderer {
 public:
  Renderer() : rows_(kRows, std::string(kColumns, ' ')) {}

  void Feed(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      char c = bytes[i];
      if (c == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
        i = Sequence(bytes, i + 2);
        continue;
      }
      switch (c) {
        case '\r':
          col_ = 0;
          break;
        case '\n':
          LineFeed();
          break;
        case '\b':
          if (col_ > 0) --col_;
          break;
        case '\f':
          Clear();
          break;
        case '\a':
          break;
        case '\t':
          col_ = std::min(kColumns - 1, (col_ / 8 + 1) * 8);
          break;
        default:
          Put(c);
      }
    }
  }
  std::vector<std::string> rows_;

 private:
  void Clear() {
    for (auto& r : rows_) r.assign(kColumns, ' ');
    row_ = col_ = 0;
  }
  void LineFeed() {
    if (++row_ >= kRows) {
      rows_.erase(rows_.begin());
      rows_.emplace_back(kColumns, ' ');
      row_ = kRows - 1;
    }
  }
  void Put(char c) {
    if (col_ >= kColumns) {
      col_ = 0;
      LineFeed();
    }
    rows_[static_cast<std::size_t>(row_)][static_cast<std::size_t>(col_)] = c;
    ++col_;
  }
  // Parses ESC [ params final starting after "[", returns the index of the
  // final byte.
  std::size_t Sequence(std::string_view bytes, std::size_t i) {
    std::vector<int> params;
    int current = -1;
    for (; i < bytes.size(); ++i) {
      char c = bytes[i];
      if (c >= '0' && c <= '9') {
        current = (current < 0 ? 0 : current * 10) + (c - '0');
      } else if (c == ';') {
        params.push_back(current);
        current = -1;
      } else if (c == '?' || c == '=') {
        // private marker: ignored
      } else {
        params.push_back(current);
        Apply(c, params);
        return i;
      }
    }
    return i;
  }
  static int Param(const std::vector<int>& p, std::size_t k, int fallback) {
    return k < p.size() && p[k] > 0 ? p[k] : fallback;
  }
  void Apply(char final, const std::vector<int>& p) {
    switch (final) {
      case 'H':
      case 'f':
        row_ = std::clamp(Param(p, 0, 1), 1, kRows) - 1;
        col_ = std::clamp(Param(p, 1, 1), 1, kColumns) - 1;
        break;
      case 'A':
        row_ = std::max(0, row_ - Param(p, 0, 1));
        break;
      case 'B':
        row_ = std::min(kRows - 1, row_ + Param(p, 0, 1));
        break;
      case 'C':
        col_ = std::min(kColumns - 1, col_ + Param(p, 0, 1));
        break;
      case 'D':
        col_ = std::max(0, col_ - Param(p, 0, 1));
        break;
      case 'J':
        if (!p.empty() && p[0] == 2) Clear();
        break;
      case 'K':
        for (int c = col_; c < kColumns; ++c) rows_[static_cast<std::size_t>(row_)][static_cast<std::size_t>(c)] = ' ';
        break;
      case 's':
        saved_row_ = row_;
        saved_col_ = col_;
        break;
      case 'u':
        row_ = saved_row_;
        col_ = saved_col_;
        break;
      default:  // colours and anything else leave the text as it is
        break;
    }
  }
  int row_ = 0;
  int col_ = 0;
  int saved_row_ = 0;
  int saved_col_ = 0;
};

}  // namespace

std::vector<std::string> RenderScreen(std::string_view bytes) {
  Renderer renderer;
  renderer.Feed(bytes);
  return renderer.rows_;
}

std::string RenderText(std::string_view bytes) {
  std::vector<std::string> rows = RenderScreen(bytes);
  std::string out;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::string row = rows[i];
    row.erase(row.find_last_not_of(' ') + 1);
    if (i > 0) out += '\n';
    out += row;
  }
  // Trailing empty rows say nothing about the screen.
  out.erase(out.find_last_not_of('\n') + 1);
  return out;
}

// ---------------------------------------------------------------- DoorHarness

DoorHarness::DoorHarness() : link(new ScriptedLink), door(clock, local, std::unique_ptr<CallerLink>(link)) {
  DoorCaller& caller = door.Caller();
  caller.localMode = false;
  caller.ansiColor = true;
  caller.graphicsLevel = 3;
  caller.userFirstName = "TEST";
  caller.userLastName = "PLAYER";
  door.Config().statusOn = false;
  door.Config().inactivityMinutes = 0;
  link->SetFlushHook([this] { door.Flush(); });
  clock.onEndlessWait = [this] { link->HangUp(); };
}

// ---------------------------------------------------------------- GameHarness

namespace {

std::filesystem::path MakeTempGameDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "pewq-game-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

}  // namespace

GameHarness::GameHarness(Edition edition)
    : dir(MakeTempGameDir()), game(door, random, edition, dir) {
  GameState fresh;
  for (PlayerRecord& p : fresh.roster.players) p = FreshPlayerRecord(FreshSource::kSetup);
  fresh.absence.purgeAfterDays = 30;
  StateStatus saved = SaveGameState(dir, fresh);
  EXPECT_TRUE(saved.ok) << saved.Describe();
  StateStatus loaded = LoadGameState(dir, game.state);
  EXPECT_TRUE(loaded.ok) << loaded.Describe();
  StateStatus board = LoadMessageBoard(dir, game.state.board);
  EXPECT_TRUE(board.ok) << board.Describe();
  std::string name = "TEST PLAYER";
  name.resize(30, ' ');
  P(1).realName = name;
  P(1).handle = "Tester";
}

GameHarness::~GameHarness() {
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace pewq::testing
