#!/usr/bin/env bash
# Builds the browser version: build/web/ holds index.html, page.js, lorvex.js, lorvex.wasm (and
# lorvex-jspi.js, lorvex-jspi.wasm, taken where the browser suspends WebAssembly itself), the
# service worker and manifest that let it play offline, and games.js with the given game folders
# (all of games/ by default). Serve the folder with any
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
mkdir -p "$build"
if ! emcmake cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  >"$build/configure.log" 2>&1; then
  cat "$build/configure.log" >&2
  exit 1
fi
target=lorvex
[ -n "$single" ] && target=lorvex-single
cmake --build "$build" --target "$target"
mkdir -p "$out"
if [ -z "$single" ]; then
  # The served page also holds the build for browsers that suspend WebAssembly themselves.
  jspi="$root/build/web-wasm-jspi"
  mkdir -p "$jspi"
  if ! emcmake cmake -S "$root" -B "$jspi" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLORVEX_WEB_JSPI=ON \
    >"$jspi/configure.log" 2>&1; then
    cat "$jspi/configure.log" >&2
    exit 1
  fi
  cmake --build "$jspi" --target lorvex-jspi
  python3 "$root/scripts/web_games.py" "$out/games.js" "${games[@]}"
  cp "$root/web/index.html" "$root/web/page.js" "$root/web/service-worker.js" \
    "$root/web/manifest.webmanifest" "$build/lorvex.js" "$build/lorvex.wasm" \
    "$jspi/lorvex-jspi.js" "$jspi/lorvex-jspi.wasm" "$out/"
  echo "Built $out (serve it with: python3 -m http.server -d $out)"
else
  name=$(basename "$(cd "$single" && pwd)")
  packed=$(mktemp)
  trap 'rm -f "$packed"' EXIT
  python3 "$root/scripts/web_games.py" "$packed" "$single"
  python3 "$root/scripts/web_games.py" --inline "$root/web/index.html" "$out/$name.html" \
    "$packed" "$root/web/page.js" "$build/lorvex-single.js"
  echo "Built $out/$name.html"
fi
