#!/usr/bin/env bash
# Fuzzes the field reader and the number rule for a bounded time (FUZZ_SECONDS, default 30) in
# the clang build of build/fuzz; exits non-zero when the fuzzer finds a crash, a hang or a leak.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_FIELD_SECONDS:-30}
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLORVEX_FUZZ=ON -DLORVEX_BENCHMARKS=OFF >/dev/null
cmake --build build/fuzz --target lorvex_field_fuzz
work=build/fuzz/fields
rm -rf "$work" && mkdir -p "$work/corpus" "$work/findings"
cp fuzz/field_corpus/* "$work/corpus/"
status=0
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  build/fuzz/lorvex_field_fuzz "$work/corpus" -max_total_time="$seconds" -timeout=10 \
  -max_len=4096 -artifact_prefix="$(pwd)/$work/findings/" >"$work/fuzz.log" 2>&1 || status=$?
runs=$(grep -o 'Done [0-9]* runs' "$work/fuzz.log" | tail -n 1 || true)
echo "field fuzz: ${runs:-no run count} in ${seconds} s (log: $work/fuzz.log)"
if [ "$status" -ne 0 ]; then
  tail -n 40 "$work/fuzz.log"
  exit 1
fi
