#!/usr/bin/env bash
# Builds the browser version: build/web/ holds index.html, page.js, lorvex.js, lorvex.wasm and
# games.js with the given game folders (all of games/ by default). Serve the folder with any
# static server, such as: python3 -m http.server -d build/web
#   scripts/web.sh [GAME_FOLDER...]
#   scripts/web.sh --single-file GAME_FOLDER   writes build/web/<game>.html, one file that also
#                                             runs when opened from the disk
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
single=""
if [ "${1:-}" = "--single-file" ]; then
  [ $# -eq 2 ] || { echo "usage: $0 --single-file GAME_FOLDER" >&2; exit 2; }
  single=$2
  shift 2
fi
games=("$@")
if [ -n "$single" ]; then games=("$single"); fi
if [ ${#games[@]} -eq 0 ]; then
  for game in "$root"/games/*/; do games+=("${game%/}"); done
fi
for game in "${games[@]}"; do
  [ -d "$game" ] || { echo "$0: $game is not a folder" >&2; exit 2; }
done

"$root/scripts/ensure-packages.sh" --with-web
build="$root/build/web-wasm"
out="$root/build/web"
# The machine's node finds emscripten's JavaScript tools only through NODE_PATH.
export NODE_PATH=/usr/share/nodejs
emcmake cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
target=lorvex
[ -n "$single" ] && target=lorvex-single
cmake --build "$build" --target "$target"
mkdir -p "$out"
python3 "$root/scripts/web_games.py" "$out/games.js" "${games[@]}"
if [ -z "$single" ]; then
  cp "$root/web/index.html" "$root/web/page.js" "$build/lorvex.js" "$build/lorvex.wasm" "$out/"
  echo "Built $out (serve it with: python3 -m http.server -d $out)"
else
  name=$(basename "$(cd "$single" && pwd)")
  python3 "$root/scripts/web_games.py" --inline "$root/web/index.html" "$out/$name.html" \
    "$out/games.js" "$root/web/page.js" "$build/lorvex-single.js"
  rm "$out/games.js"
  echo "Built $out/$name.html"
fi
