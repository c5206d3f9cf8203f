#!/usr/bin/env bash
# Builds the player (it needs only cmake, ninja, a C++ compiler and ncursesw) and starts it in
# the player's own copy of the bundled games, outside the checkout, so that the inventory and the
# saved games survive rebuilds and a clean checkout. A game that is not there yet is copied on
# first use; a copy that is there is never overwritten.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-packages.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DLORVEX_TESTS=OFF \
  -DLORVEX_BENCHMARKS=OFF >/dev/null
cmake --build build/release --target lorvex
player=$(pwd)/build/release/lorvex

games=${XDG_DATA_HOME:-${HOME:?HOME is not set}/.local/share}/lorvex/games
mkdir -p "$games"
for game in games/*/; do
  name=$(basename "$game")
  [ -e "$games/$name" ] && continue
  # Copied beside and then moved into place, so that a copy cut short is never taken for one.
  copying=$(mktemp -d "$games/.copying.XXXXXX")
  cp -R "$game" "$copying/$name"
  mv -T "$copying/$name" "$games/$name"
  rmdir "$copying"
done
echo "Playing the games in $games (inventories and saved games stay there)."
cd "$games" && exec "$player"
