// The setup program: asks for the inactivity limit and writes a fresh game.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>

#include "state/store.h"

namespace pewq {

// Exit codes besides 0 and the operating system's error numbers.
inline constexpr int kSetupExitNotANumber = 106;  // the answer was not a whole number
inline constexpr int kSetupExitNoAnswer = 1;      // the input ended before a valid answer
inline constexpr int kSetupExitGameBusy = 75;     // a visit is under way, or the game stayed locked

enum class AnswerKind { kNumber, kNotANumber, kEndOfInput };

// Reads one whole number the way the console's line input does: leading
// blanks and empty lines are skipped, the word ends at a blank or line end,
// and the rest of that line is dropped. Decimal with an optional sign, or "$"
// and hexadecimal digits; the value keeps its low 16 bits.
AnswerKind ReadAnswer(std::istream& in, int16_t& value);

// A new game as the setup program writes it: an empty roster, an empty
// board, no winner, nobody away, and the given inactivity limit. The
// league's new game (pewleague reset) starts every board anew with it.
GameState FreshGame(int16_t purgeAfterDays);

struct SetupIo {
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
  bool clearScreen = false;           // only when the output is a terminal
  std::function<void(int ms)> pause;  // the closing pause
};

// Runs the whole program in dir; returns the exit code. The question comes
// first, so a sysop pondering it keeps nobody out; the four files are then
// written as one set, unless a visit is under way.
int RunSetup(SetupIo io, const std::filesystem::path& dir, StoreOptions options = {});

}  // namespace pewq
