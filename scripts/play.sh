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

# The XDG rule: a data folder that is not an absolute path is ignored.
data=${XDG_DATA_HOME:-}
if [[ $data != /* ]]; then
  data=${HOME:?HOME is not set}/.local/share
fi
games=$data/lorvex/games

# What stands where a folder should be: says what it is and how to clear the way, and stops.
in_the_way() {
  local path=$1 what
  if [[ -L $path && ! -e $path ]]; then
    what="a symbolic link to $(readlink -- "$path"), which does not exist"
  else
    what="a file, not a folder"
  fi
  echo "play.sh: $path is $what; remove it (or move it away) and run play.sh again." >&2
  exit 1
}

if [[ ! -d $games ]]; then
  [[ -e $games || -L $games ]] && in_the_way "$games"
  mkdir -p "$games"
fi
copying=
trap '[[ -z $copying ]] || rm -rf -- "$copying"' EXIT
for game in games/*/; do
  name=$(basename "$game")
  [[ -d $games/$name ]] && continue
  [[ -e $games/$name || -L $games/$name ]] && in_the_way "$games/$name"
  # Copied beside and then moved into place, so that a copy cut short is never taken for one;
  # a copy that fails on the way is removed.
  copying=$(mktemp -d "$games/.copying.XXXXXX")
  cp -R "$game" "$copying/$name"
  mv -T "$copying/$name" "$games/$name"
  rmdir "$copying"
  copying=
done

echo "Playing the games in $games (inventories and saved games stay there)."
cd "$games"
status=0
"$player" || status=$?
# The game's screen covered the line above: once more where the games are, below the ending.
echo "The games, their inventories and saved games are in $games."
exit "$status"
