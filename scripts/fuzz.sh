#!/usr/bin/env bash
# Builds the fuzzers with clang in build/fuzz (the engine under AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a bounded time from a copy of its seed corpus:
# the field reader and number rule (FUZZ_FIELD_SECONDS, default 30), the search for a field in
# place against the exact reader (FUZZ_SEARCH_SECONDS, default 30), whole games
# (FUZZ_SECONDS, default 120), then the authors' checker over the games' corpus
# (FUZZ_CHECK_SECONDS, default 45); with LORVEX_LONG=1 (scripts/test.sh --long) each default is
# ten times as long. Exits non-zero when a fuzzer finds a crash, a hang, a leak or a
# write outside the play folder; the input is then in build/fuzz/<name>/findings (keep a game
# under tests/fixtures/fuzz, where the test suite replays it).
set -euo pipefail
cd "$(dirname "$0")/.."

CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLORVEX_FUZZ=ON -DLORVEX_BENCHMARKS=OFF -DLORVEX_WERROR="${LORVEX_WERROR:-OFF}" >/dev/null
cmake --build build/fuzz --target lorvex_field_fuzz lorvex_search_fuzz lorvex_fuzz lorvex_check_fuzz |
  sed '/^\[[0-9]*\/[0-9]*\] /d'

# run_fuzzer name binary seconds corpus-folders... -- fuzzer options...
run_fuzzer() {
  local name=$1 binary=$2 seconds=$3
  shift 3
  local work=build/fuzz/$name
  rm -rf "$work" && mkdir -p "$work/corpus" "$work/findings"
  while [ "$1" != "--" ]; do
    [ -d "$1" ] && find "$1" -maxdepth 1 -type f -exec cp {} "$work/corpus/" \;
    shift
  done
  shift
  local status=0
  "$binary" "$work/corpus" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$(pwd)/$work/findings/" "$@" >"$work/fuzz.log" 2>&1 ||
    status=$?
  grep -E "^(SUMMARY|==[0-9]+==ERROR|lorvex fuzz:)" "$work/fuzz.log" || true
  local runs
  runs=$(grep -o 'Done [0-9]* runs' "$work/fuzz.log" | tail -n 1 || true)
  echo "fuzz $name: ${runs:-no run count} in ${seconds} s (log: $work/fuzz.log)"
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$work/fuzz.log"
    echo "fuzz $name: the fuzzer found a fault (exit $status); inputs in $work/findings:" >&2
    ls -l "$work/findings" >&2
    return 1
  fi
}

# The long campaign of scripts/test.sh --long runs each fuzzer this many times as long.
scale=1
[ "${LORVEX_LONG:-0}" = 1 ] && scale=10

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
run_fuzzer fields build/fuzz/lorvex_field_fuzz "${FUZZ_FIELD_SECONDS:-$((30 * scale))}" fuzz/field_corpus -- \
  -max_len=4096
run_fuzzer search build/fuzz/lorvex_search_fuzz "${FUZZ_SEARCH_SECONDS:-$((30 * scale))}" fuzz/search_corpus -- \
  -max_len=4096
run_fuzzer games build/fuzz/lorvex_fuzz "${FUZZ_SECONDS:-$((120 * scale))}" fuzz/corpus tests/fixtures/fuzz -- \
  -dict=fuzz/game.dict -max_len=8192
run_fuzzer check build/fuzz/lorvex_check_fuzz "${FUZZ_CHECK_SECONDS:-$((45 * scale))}" fuzz/corpus tests/fixtures/fuzz -- \
  -dict=fuzz/game.dict -max_len=8192
