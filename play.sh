#!/usr/bin/env bash
# Builds the game, makes a game folder (./game, or ./game-adult for the
# adult edition: the two never share a roster) on first use and starts a
# local visit in this terminal. Pass "adult" for the adult edition and /L to
# be asked for a name instead of playing as the sysop.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh

cmake -S . -B build/play -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPEWQ_BUILD_TESTS=OFF >/dev/null
cmake --build build/play -j"$(nproc)" >/dev/null
bin=$PWD/build/play/bin

program=pewquest
game=game
if [ "${1:-}" = adult ]; then program=pewquest-adult; game=game-adult; shift; fi

mkdir -p "$game"
cp -n data/*.ans data/*.doc "$game"/ 2>/dev/null || true
[ -f "$game"/pewq.cfg ] || cp data/pewq.cfg "$game"/pewq.cfg
if [ ! -f "$game"/player.dat ]; then
  echo "Creating a new game in ./$game (players are deleted after 30 days away)."
  (cd "$game" && echo 30 | PEWQ_PAUSE_SCALE=0 "$bin/pewsetup" >/dev/null)
fi
cd "$game"
exec "$bin/$program" "${@:-/S}"
