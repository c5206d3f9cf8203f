#!/usr/bin/env bash
# Builds everything and runs every test: the suite, the same suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, and a bounded fuzzing run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-packages.sh --with-fuzzer
jobs=$(nproc)
start=$(date +%s)

echo "== build and test"
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/test
ctest --test-dir build/test --output-on-failure -j "$jobs"

echo "== build and test under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLORVEX_SANITIZE=ON \
  -DLORVEX_BENCHMARKS=OFF >/dev/null
cmake --build build/sanitize
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/sanitize --output-on-failure -j "$jobs"

if [ -x scripts/fuzz.sh ]; then
  echo "== bounded fuzzing run"
  scripts/fuzz.sh
fi
echo "== all tests passed in $(( $(date +%s) - start )) s"
