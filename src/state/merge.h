// A visit's changes onto the files as they are at its end. A visit works on
// its own images (mine) of what it last read (base); meanwhile other visits
// and the night may have committed (current). The merge applies the visit's
// own changes to current:
// - a slot's changes apply only while the slot still holds the player the
//   visit saw there (realName unchanged; a slot enrolled into was blank, or
//   holds the same caller, enrolled meanwhile from another node);
// - counts go by difference (current + mine - base), money exactly;
// - other values, names included, go where the visit changed them;
// - a bound is applied again only where the visit itself kept it;
// - messages the visit read are freed if still there (but not the caller's,
//   once another visit of the caller is seen to have read some of them);
//   the ones it posted take free slots now, by the board's slot rule.
// When current equals base the result is mine, byte for byte.
#pragma once

#include <functional>
#include <vector>

#include "state/state_files.h"

namespace pewq {

class Transaction;

struct MergeReport {
  std::vector<int> droppedSlots;  // slots whose changes were dropped: another player is there now
  bool ownSlotDropped = false;    // playerNo is among them
  int droppedPosts = 0;           // messages to players no longer there
};

// Merges the visit's changes (base -> mine) into current.
MergeReport MergeVisit(GameState& current, const GameState& base, const GameState& mine,
                       int playerNo);

// A finished visit's save: what it last read, what it made of it, whose
// visit it was, and whether leaving marked the player present.
struct VisitSave {
  int playerNo = 0;
  // Leaving the street marked the player present (days away 0). The merge
  // cannot tell that 0 from the 0 the visit began with, and a night run
  // meanwhile counted the player away, so it is set again after the merge.
  bool markPresent = true;
  GameState base;
  GameState mine;
  // Files of the same set (Transaction::AddFile), added once the merge has
  // kept the visit; not called when the player was no longer there. A save
  // with one goes from memory in a commit of its own, never as a save file
  // (which carries only the images); an error fails the whole save.
  std::function<StateStatus(Transaction&)> alsoInSet;
};

// Applies a save onto current as its own commit did: the merge, then the
// mark. A save whose player is no longer in its slot changes nothing (the
// visit never happened, as for a hang-up): ownSlotDropped says so.
MergeReport ApplySave(GameState& current, const VisitSave& save);

// Lets a visit see what others did to the other players' records before it
// shows them (spy and sabotage lists): every record but playerNo's becomes
// current's with the visit's pending changes to it merged on, and base
// follows current. Pending messages to a player who is no longer there are
// dropped.
void RefreshVisit(const GameState& current, GameState& base, GameState& mine, int playerNo);

}  // namespace pewq
