#include "setup/setup.h"

#include <istream>
#include <optional>
#include <ostream>
#include <string>

#include "core/dos.h"
#include "state/records.h"
#include "state/state_files.h"
#include "state/store.h"

namespace pewq {

namespace {

constexpr int16_t kMinDays = 10;
constexpr int16_t kMaxDays = 100;

bool IsBlank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

void SkipRestOfLine(std::istream& in, int c) {
  while (c != '\n' && c != std::char_traits<char>::eof()) c = in.get();
}

std::string VisitList(const std::vector<VisitInfo>& visits) {
  std::string list;
  for (const VisitInfo& visit : visits) {
    if (!list.empty()) list += ", ";
    list += "node " + std::to_string(visit.node);
    const std::string handle = visit.handle.str();
    if (handle.find_first_not_of(' ') != std::string::npos) list += " (" + handle + ")";
  }
  return list;
}

int Failed(SetupIo& io, const StateStatus& status) {
  io.out.flush();
  io.err << "pewsetup: " << status.Describe() << '\n';
  return status.errorNumber != 0 ? status.errorNumber : 1;
}

}  // namespace

AnswerKind ReadAnswer(std::istream& in, int16_t& value) {
  constexpr int kEof = std::char_traits<char>::eof();
  int c = in.get();
  while (c != kEof && IsBlank(c)) c = in.get();
  if (c == kEof) return AnswerKind::kEndOfInput;
  std::string word;
  while (c != kEof && !IsBlank(c)) {
    word.push_back(static_cast<char>(c));
    c = in.get();
  }
  SkipRestOfLine(in, c);
  const std::optional<WholeNumber> number = ParseWholeNumber(word);
  if (!number) return AnswerKind::kNotANumber;
  value = number->Low16();  // wraps like the 16-bit original
  return AnswerKind::kNumber;
}

GameState FreshGame(int16_t purgeAfterDays) {
  GameState fresh;
  fresh.absence.purgeAfterDays = purgeAfterDays;
  fresh.roster.players.fill(FreshPlayerRecord(FreshSource::kSetup));
  return fresh;
}

int RunSetup(SetupIo io, const std::filesystem::path& dir, StoreOptions options) {
  if (io.clearScreen) io.out << "\x1b[2J\x1b[H";
  io.out << "                  PEWQUEST SETUP PROGRAM\n\n\n";
  io.out << "\nHow many days inactive before a player gets deleted (10-100)?: ";

  int16_t days = 0;
  for (;;) {
    io.out.flush();
    const AnswerKind kind = ReadAnswer(io.in, days);
    if (kind == AnswerKind::kNotANumber) {
      io.out.flush();
      io.err << "pewsetup: not a whole number; no file was changed\n";
      return kSetupExitNotANumber;
    }
    // Without input the question would be asked for ever.
    if (kind == AnswerKind::kEndOfInput) {
      io.out.flush();
      io.err << "pewsetup: no answer before the end of input; no file was changed\n";
      return kSetupExitNoAnswer;
    }
    if (days >= kMinDays && days <= kMaxDays) break;
    io.out << "\ninvalid number. (10-100)? >";
  }

  const GameState fresh = FreshGame(days);

  GameStore store(dir, options);
  std::vector<VisitInfo> playing;
  const auto start_over = [&](Transaction& t) {
    // Starting over under a caller's feet would lose the visit's end.
    if (!t.visits().empty()) {
      playing = t.visits();
      return Decision::kAbort;
    }
    io.out << "\nCreating file \"pewq.daz\"...";
    t.state() = fresh;
    t.RewriteAll();
    return Decision::kWrite;
  };
  // The old game's finished visits still waiting as save files go with it.
  CommitReport report;
  const StateStatus status = store.Commit(start_over, &report);
  for (const std::string& save : report.refusedSaves) io.err << "pewsetup: " << save << '\n';
  if (!playing.empty() || status.lockBusy) {
    io.out.flush();
    io.err << "pewsetup: the game is in use ("
           << (playing.empty() ? status.Describe() : "visits under way: " + VisitList(playing))
           << "); no file was changed. Try again later.\n";
    return kSetupExitGameBusy;
  }
  if (!status.ok) return Failed(io, status);

  io.out << "\n\nCreating file \"msg.dat\"...\n";
  io.out << "\nCreating file \"player.dat\"...\n";
  io.out << "\nCreating file \"pewq.dpi\"...\n";
  io.out << "\n DONE!\n";
  io.out.flush();

  if (io.pause) io.pause(4000);
  return 0;
}

}  // namespace pewq
