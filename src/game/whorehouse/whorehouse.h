// The whorehouse and its bar: drinks, preaching to the whores, and hiring
// one to wreck a rival's reputation. WhorehouseMenu (game.h) is the entry
// point from the street; everything here is reached through it.
#pragma once

#include <cstdint>

#include "game/game.h"
#include "game/rival_list.h"

namespace pewq {

// Serves at most one drink, then returns to the whorehouse menu.
void BarMenu(Game& game, int playerNo);
void DrinkWater(Game& game, int playerNo);
// choice 2..9: the liquor of that line, price 5 x choice dollars.
void DrinkLiquor(Game& game, int playerNo, int choice);
void DrinkCoffee(Game& game, int playerNo);

// Preaching at the Bashful Bandit: death, conversion or flight.
void ConvertWhores(Game& game, int playerNo);

// Lists the attacker's rivals, reads the victim's number, hires a whore.
void ChooseSabotageVictim(Game& game, int playerNo);
// victim must be an occupied slot other than the attacker; any other pair
// is refused without a change.
void HireWhore(Game& game, int attacker, int victim);
// Against a player of another board: paid here, resolved there.
void HireWhoreAgainst(Game& game, int attacker, const RemoteRival& victim);

// Shared by the scenes of this folder only.
namespace whorehouse {
inline bool ValidPlayerNo(int playerNo) { return playerNo >= 1 && playerNo <= kMaxPlayers; }
}  // namespace whorehouse

}  // namespace pewq
