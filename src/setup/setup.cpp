#include "setup/setup.h"

#include <istream>
#include <ostream>
#include <string>

#include "state/atomic_file.h"
#include "state/codec.h"
#include "state/records.h"
#include "state/state_files.h"

namespace pewq {

namespace {

constexpr int16_t kMinDays = 10;
constexpr int16_t kMaxDays = 100;

bool IsBlank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ParseWhole(const std::string& word, int16_t& value) {
  std::size_t i = 0;
  bool negative = false;
  if (i < word.size() && (word[i] == '+' || word[i] == '-')) negative = word[i++] == '-';
  unsigned base = 10;
  if (i < word.size() && word[i] == '$') {
    base = 16;
    ++i;
  }
  if (i == word.size()) return false;
  uint16_t result = 0;  // wraps like the 16-bit original
  for (; i < word.size(); ++i) {
    const int digit = HexDigit(word[i]);
    if (digit < 0 || static_cast<unsigned>(digit) >= base) return false;
    result = static_cast<uint16_t>(result * base + static_cast<unsigned>(digit));
  }
  if (negative) result = static_cast<uint16_t>(0u - result);
  value = static_cast<int16_t>(result);
  return true;
}

void SkipRestOfLine(std::istream& in, int c) {
  while (c != '\n' && c != std::char_traits<char>::eof()) c = in.get();
}

StateStatus WriteOne(AtomicFile& file, const std::vector<uint8_t>& bytes) {
  if (StateStatus s = file.Write(bytes); !s.ok) return s;
  return file.Commit();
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
  return ParseWhole(word, value) ? AnswerKind::kNumber : AnswerKind::kNotANumber;
}

int RunSetup(SetupIo io, const std::filesystem::path& dir) {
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

  // Taken only now, so a sysop pondering the question keeps no caller out.
  int lock_error = 0;
  const auto lock = GameLock::TryAcquire(dir, &lock_error);
  if (!lock) {
    io.out.flush();
    if (lock_error != 0) {
      return Failed(io, StateStatus::OsFailure(kLockFile, "cannot be opened", lock_error));
    }
    io.err << "pewsetup: the game is in use (a caller is playing or the nightly run is"
              " working); no file was changed. Try again later.\n";
    return kSetupExitGameBusy;
  }

  AbsenceRecord absence;
  absence.purgeAfterDays = days;
  PlayerRoster roster;
  roster.players.fill(FreshPlayerRecord(FreshSource::kSetup));
  const MessageBoard board;
  const StandingTable standing;

  io.out << "\nCreating file \"pewq.daz\"...";
  {
    AtomicFile daz;
    StateStatus s = daz.Open(dir, kAbsenceFile);
    if (s.ok) s = WriteOne(daz, EncodeAbsence(absence));
    if (!s.ok) return Failed(io, s);
  }

  AtomicFile msg, player, dpi;
  if (StateStatus s = msg.Open(dir, kBoardFile); !s.ok) return Failed(io, s);
  if (StateStatus s = player.Open(dir, kPlayerFile); !s.ok) return Failed(io, s);
  if (StateStatus s = dpi.Open(dir, kStandingFile); !s.ok) return Failed(io, s);

  io.out << "\n\nCreating file \"msg.dat\"...\n";
  if (StateStatus s = WriteOne(msg, EncodeBoard(board)); !s.ok) return Failed(io, s);
  io.out << "\nCreating file \"player.dat\"...\n";
  if (StateStatus s = WriteOne(player, EncodeRoster(roster)); !s.ok) return Failed(io, s);
  io.out << "\nCreating file \"pewq.dpi\"...\n";
  if (StateStatus s = WriteOne(dpi, EncodeStanding(standing)); !s.ok) return Failed(io, s);
  io.out << "\n DONE!\n";
  io.out.flush();

  if (io.pause) io.pause(4000);
  return 0;
}

}  // namespace pewq
