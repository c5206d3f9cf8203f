#!/usr/bin/env bash
# Builds the fuzz target with clang in build/fuzz (the engine under AddressSanitizer and
# UndefinedBehaviorSanitizer) and fuzzes whole games for a bounded time, starting from a copy of
# the seed corpus. Exits non-zero when the fuzzer finds a crash, a hang, a leak or a write outside
# the play folder; the input is then in build/fuzz/findings (keep it under tests/fixtures/fuzz,
# where the test suite replays it). FUZZ_SECONDS sets the time (default 120).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-120}

CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLORVEX_FUZZ=ON -DLORVEX_BENCHMARKS=OFF >/dev/null
cmake --build build/fuzz --target lorvex_fuzz

work=build/fuzz/run
findings=build/fuzz/findings
rm -rf "$work" "$findings"
mkdir -p "$work/corpus" "$findings"
cp fuzz/corpus/* "$work/corpus/"

log="$work/fuzz.log"
status=0
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  build/fuzz/lorvex_fuzz "$work/corpus" -dict=fuzz/game.dict -max_total_time="$seconds" \
  -timeout=10 -rss_limit_mb=2048 -max_len=8192 -print_final_stats=1 \
  -artifact_prefix="$(pwd)/$findings/" >"$log" 2>&1 || status=$?
grep -E "^(INFO: seed corpus|Done [0-9]+ runs|stat::|SUMMARY|==[0-9]+==ERROR|lorvex fuzz:)" "$log" || true
if [ "$status" -ne 0 ]; then tail -n 60 "$log"; fi
runs=$(grep -o 'Done [0-9]* runs' "$log" | tail -n 1 || true)
echo "fuzz: ${runs:-no run count} in ${seconds} s (log: $log)"
if [ "$status" -ne 0 ]; then
  echo "fuzz: the fuzzer found a fault (exit $status); inputs in $findings:" >&2
  ls -l "$findings" >&2
  exit 1
fi
