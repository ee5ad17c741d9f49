/*
 * Converts a player's cash between its stored Real48 and double.
 */
#include "game/game.h"

namespace pewq {

double Cash(const PlayerRecord& p) { return p.cash.Value(); }

void SetCash(PlayerRecord& p, double value) { p.cash = Real48::FromDouble(value); }

}  // namespace pewq
