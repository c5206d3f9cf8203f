#!/usr/bin/env bash
# Plays the browser tests (tests/web/) on the page built with emscripten's run-time checks: a
# function that the build leaves out of the key wait's suspension (CMakeLists.txt,
# LORVEX_ASYNCIFY_NEVER_WAITS) but that is on the stack at a wait traps there. The browser plays
# as one without JSPI, so that the page takes that build (ASYNCIFY) and not lorvex-jspi.js. Run
# it after changing that list or the engine's paths to a wait. Takes about two minutes.
#   scripts/web-wait-check.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/web.sh" >/dev/null
build="$root/build/web-wasm"
NODE_PATH=/usr/share/nodejs cmake --build "$build" --target lorvex-checked
page="$root/build/web-checked"
rm -rf "$page"
cp -r "$root/build/web" "$page"
cp "$build/checked/lorvex.js" "$build/checked/lorvex.wasm" "$page/"
native="$root/build/release/lorvex"
if [ ! -x "$native" ]; then
  cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$root/build/release" --target lorvex
fi
# The page takes the checked build only where the browser cannot suspend WebAssembly itself.
for test in "$root"/tests/web/test_*.py; do
  LORVEX_BROWSER_WITHOUT_JSPI=1 /usr/bin/python3 "$test" "$page" "$native"
done
echo "Every browser test passed on the checked build."
