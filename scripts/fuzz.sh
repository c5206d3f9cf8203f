#!/usr/bin/env bash
# Builds the fuzzers with clang in build/fuzz (the engine under AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a bounded time from a copy of its seed corpus:
# the field reader and number rule (FUZZ_FIELD_SECONDS, default 30), the search for a field in
# place against the exact reader (FUZZ_SEARCH_SECONDS, default 30), whole games in memory
# (FUZZ_SECONDS, default 90) and on the real file system (FUZZ_POSIX_SECONDS, default 30), then
# the authors' checker over the games' corpus (FUZZ_CHECK_SECONDS, default 45). Exits non-zero
# when a fuzzer finds a crash, a hang, a leak or a write outside the play folder; the input is
# then in build/fuzz/<name>/findings (keep a game under tests/fixtures/fuzz, where the test suite
# replays it).
#
# scripts/fuzz.sh --long [minutes]: a campaign of that many minutes (default 60) across the
# targets, run side by side, each given a share of the time; the corpus each grows is kept in
# build/fuzz/<name>/corpus, and a summary of executions per second is printed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

# FUZZ_BUILD: the build folder (default build/fuzz), so that a campaign can run beside the
# bounded runs of the test command.
build=${FUZZ_BUILD:-build/fuzz}
if [ "${1:-}" = "--long" ]; then
  minutes=${2:-60}
  total=$((minutes * 60))
  # Side by side on a machine with the cores for it; the whole-game fuzzer, where most of the
  # program is, gets the whole time, the others most of it.
  export FUZZ_SECONDS=$total FUZZ_POSIX_SECONDS=$total FUZZ_FIELD_SECONDS=$total \
    FUZZ_SEARCH_SECONDS=$total FUZZ_CHECK_SECONDS=$total FUZZ_SIDE_BY_SIDE=1
fi

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLORVEX_FUZZ=ON -DLORVEX_BENCHMARKS=OFF -DLORVEX_WERROR="${LORVEX_WERROR:-OFF}" >/dev/null
cmake --build "$build" --target lorvex_field_fuzz lorvex_search_fuzz lorvex_fuzz lorvex_posix_fuzz \
  lorvex_check_fuzz |
  sed '/^\[[0-9]*\/[0-9]*\] /d'

# run_fuzzer name binary seconds corpus-folders... -- fuzzer options...
run_fuzzer() {
  local name=$1 binary=$2 seconds=$3
  shift 3
  local work=$build/$name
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
  local runs perSecond
  runs=$(grep -o 'Done [0-9]* runs' "$work/fuzz.log" | tail -n 1 || true)
  perSecond=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$work/fuzz.log" | grep -o '[0-9]*$' || true)
  echo "fuzz $name: ${runs:-no run count} in ${seconds} s, ${perSecond:-?} exec/s (log: $work/fuzz.log)"
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$work/fuzz.log"
    echo "fuzz $name: the fuzzer found a fault (exit $status); inputs in $work/findings:" >&2
    ls -l "$work/findings" >&2
    return 1
  fi
}

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Each target: name binary seconds corpus-folders... -- options...
targets=(
  "fields $build/lorvex_field_fuzz ${FUZZ_FIELD_SECONDS:-30} fuzz/field_corpus -- -max_len=4096"
  "search $build/lorvex_search_fuzz ${FUZZ_SEARCH_SECONDS:-30} fuzz/search_corpus -- -max_len=4096"
  "games $build/lorvex_fuzz ${FUZZ_SECONDS:-90} fuzz/corpus tests/fixtures/fuzz -- -dict=fuzz/game.dict -max_len=8192"
  "games-posix $build/lorvex_posix_fuzz ${FUZZ_POSIX_SECONDS:-30} fuzz/corpus tests/fixtures/fuzz -- -dict=fuzz/game.dict -max_len=8192"
  "check $build/lorvex_check_fuzz ${FUZZ_CHECK_SECONDS:-45} fuzz/corpus tests/fixtures/fuzz -- -dict=fuzz/game.dict -max_len=8192"
)
if [ "${FUZZ_SIDE_BY_SIDE:-0}" = 1 ]; then
  pids=()
  for target in "${targets[@]}"; do
    # shellcheck disable=SC2086
    run_fuzzer $target >"$build/$(echo "$target" | cut -d' ' -f1).summary" 2>&1 &
    pids+=($!)
  done
  status=0
  for pid in "${pids[@]}"; do wait "$pid" || status=1; done
  cat "$build"/*.summary
  exit $status
fi
for target in "${targets[@]}"; do
  # shellcheck disable=SC2086
  run_fuzzer $target
done
