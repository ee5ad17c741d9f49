// Small writing and reading helpers shared by the game's screens: the
// town's, the church's and the whorehouse's. "Written" text goes through
// the door's formatted channel, whose line ends never bring the "<More>"
// prompt; DoorWriteLn lines do count, so the two are kept apart.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "game/colors.h"
#include "game/game.h"

namespace pewq {

inline void Written(Game& game, std::string_view text) { game.Out() << text << std::flush; }
inline void WrittenLn(Game& game, std::string_view text = {}) { game.Out() << text << std::endl; }

// A label in kText, the value in kValue, then the closing text in kText
// ending the line (the line end counts for paging).
inline void FigureLine(Game& game, std::string_view label, std::string_view value,
                       std::string_view closing) {
  Written(game, label);
  game.Color(kValue);
  Written(game, value);
  game.Color(kText);
  game.WriteLn(closing);
}

// How a menu line begins. Every menu but the street's sets kText before
// each "["; the street menu's lines follow its header, already in kText,
// and have never set it again, so callers there get one colour change a
// line fewer.
enum class MenuLineStart { kSetText, kInTheColourLeft };

// A menu line: open ("[", or " [" in the church's lists) in kText, the key
// in kValue, then text, which begins with the closing "]", in kText and
// ending the line.
inline void MenuLine(Game& game, std::string_view open, std::string_view key, std::string_view text,
                     MenuLineStart start = MenuLineStart::kSetText) {
  if (start == MenuLineStart::kSetText) game.Color(kText);
  game.Write(open);
  game.Color(kValue);
  game.Write(key);
  game.Color(kText);
  game.WriteLn(text);
}

// Reads keys, upper-cased, until one is Y or N. ask runs before every key:
// the screens that put their question again after a stray key pass it.
template <typename Ask>
char ReadYesNo(Game& game, Ask&& ask) {
  for (;;) {
    ask();
    const uint8_t key = game.KeyUpper();
    if (key == 'Y' || key == 'N') return static_cast<char>(key);
  }
}
inline char ReadYesNo(Game& game) {
  return ReadYesNo(game, [] {});
}

}  // namespace pewq
