// Small writing helpers shared by the town's screens. "Written" text goes
// through the door's formatted channel, whose line ends never bring the
// "<More>" prompt; DoorWriteLn lines do count, so the two are kept apart.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "door/game.h"

namespace pewq {

inline void Written(Game& game, std::string_view text) { game.Out() << text << std::flush; }
inline void WrittenLn(Game& game, std::string_view text = {}) { game.Out() << text << std::endl; }

// A label in colour 12, the value in colour 14, then the closing text in
// colour 12 ending the line (the line end counts for paging).
inline void FigureLine(Game& game, std::string_view label, std::string_view value,
                       std::string_view closing) {
  Written(game, label);
  game.Color(14);
  Written(game, value);
  game.Color(12);
  game.WriteLn(closing);
}

// Reads a key, upper-cased, until it is Y or N.
inline char ReadYesNo(Game& game) {
  for (;;) {
    const uint8_t key = game.KeyUpper();
    if (key == 'Y' || key == 'N') return static_cast<char>(key);
  }
}

}  // namespace pewq
