#!/usr/bin/env bash
# Builds the player and starts it in the folder of bundled games.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-packages.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DLORVEX_BENCHMARKS=OFF >/dev/null
cmake --build build/release --target lorvex
cd games && exec ../build/release/lorvex
