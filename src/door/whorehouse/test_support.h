// Small helpers shared by the whorehouse tests: expected bytes of colours,
// lines and menus, players placed in roster slots, and one run of a scene.
#pragma once

#include <string>
#include <string_view>

#include "door/whorehouse/whorehouse.h"
#include "tests/support/harness.h"

namespace pewq::testing {

// Colours the scenes here set beside the harness's kRed and kYellow, as
// the caller receives them.
inline const std::string kLightBlue = "\x1b[1;34m";  // 9
inline const std::string kBlinkRed = "\x1b[5;1;31m";  // 140: light red, blinking

inline std::string Ln(std::string_view text = {}) { return std::string(text) + "\r\n"; }

inline void AddPlayer(GameHarness& h, int slot, std::string_view handle) {
  PlayerRecord& p = h.P(slot);
  p.realName.Assign("PLAYER " + std::string(handle));
  p.handle.Assign(handle);
}

// Types keys, runs body and returns what the caller was sent during it.
template <typename F>
std::string Play(GameHarness& h, std::string_view keys, F&& body) {
  h.link->TakeSent();
  h.link->Type(keys);
  h.Run(body);
  EXPECT_TRUE(h.random.Exhausted()) << "not every scripted draw was made";
  return h.link->TakeSent();
}

inline int MessagesFor(const GameState& state, int playerNo) {
  int count = 0;
  for (const MessageRecord& m : state.board.slots) count += m.recipient == playerNo ? 1 : 0;
  return count;
}

}  // namespace pewq::testing
