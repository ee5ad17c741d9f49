// A visit among others: where the game shows other players, it first
// brings its images up to what the files hold now.
#include "game/game.h"
#include "state/codec.h"
#include "state/merge.h"

namespace pewq {

namespace {

// Takes current's value where the visit has not changed its own.
template <typename T, typename Same>
void TakeWhereUntouched(T& mine, T& base, const T& current, Same same) {
  if (!same(mine, base)) return;
  mine = current;
  base = current;
}

bool SameBoard(const MessageBoard& a, const MessageBoard& b) {
  return EncodeBoard(a) == EncodeBoard(b);
}

StateStatus ReadCurrent(Game& game, int playerNo, GameState& current) {
  if (StateStatus s = game.store.Read(current); !s.ok) return s;
  RefreshVisit(current, game.base, game.state, playerNo);
  return StateStatus::Ok();
}

}  // namespace

void RefreshOtherPlayers(Game& game, int playerNo) {
  GameState current;
  if (StateStatus s = ReadCurrent(game, playerNo, current); !s.ok) {
    game.supervision.DoorError("The other players could not be read again: " + s.Describe());
  }
}

StateStatus RefreshBoard(Game& game, int playerNo) {
  GameState current;
  if (StateStatus s = game.store.Read(current); !s.ok) return s;
  RefreshBoardFrom(game, playerNo, current);
  return StateStatus::Ok();
}

void RefreshBoardFrom(Game& game, int playerNo, const GameState& current) {
  RefreshVisit(current, game.base, game.state, playerNo);
  // At the login nothing of the visit has reached these yet; should it
  // have, the visit keeps its own.
  TakeWhereUntouched(game.state.board, game.base.board, current.board, SameBoard);
  const auto i = static_cast<std::size_t>(playerNo - 1);
  const auto same = [](const auto& a, const auto& b) { return a == b; };
  TakeWhereUntouched(game.state.absence.daysAway[i], game.base.absence.daysAway[i],
                     current.absence.daysAway[i], same);
  TakeWhereUntouched(game.state.absence.purgeAfterDays, game.base.absence.purgeAfterDays,
                     current.absence.purgeAfterDays, same);
  TakeWhereUntouched(game.state.standing.entries[i], game.base.standing.entries[i],
                     current.standing.entries[i],
                     [](const StandingEntry& a, const StandingEntry& b) {
                       return a.winMark == b.winMark && a.reserved == b.reserved;
                     });
}

}  // namespace pewq
