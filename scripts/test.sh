#!/usr/bin/env bash
# Builds everything and runs every test: the suite, the same suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, the release build with its installation and Debian package, the
# browser build, and a bounded fuzzing run. Each stage writes one line when it passes and its
# whole log when it fails (every log stays in build/logs/).
#
#   scripts/test.sh          the test command
#   scripts/test.sh --long   the same, then the long campaigns (an hour of fuzzing and the
#                            like); the stages see LORVEX_LONG=1
set -euo pipefail
cd "$(dirname "$0")/.."
case "${1:-}" in
  "") export LORVEX_LONG=${LORVEX_LONG:-0} ;;
  --long) export LORVEX_LONG=1 ;;
  *)
    echo "usage: $0 [--long]" >&2
    exit 2
    ;;
esac
scripts/ensure-packages.sh --with-fuzzer
jobs=$(nproc)
start=$(date +%s)
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# The test command's own builds stop at any warning (the play command's never do).
export LORVEX_WERROR=ON

logs=build/logs
mkdir -p "$logs"

# stage NAME COMMAND...: runs the command with its output in build/logs/NAME.log. When it passes,
# one line: the name, the time and what the command's summary function (summary_NAME, given the
# log) makes of it; when it fails, the whole log but the lines of tests that passed, and the test
# command stops. The command runs
# as an if's condition, where set -e does not act: a function of several steps ends each step
# that can fail with "|| return".
stage() {
  local name=$1
  shift
  local log=$logs/$name.log began=$SECONDS
  if "$@" >"$log" 2>&1; then
    local said=""
    if declare -F "summary_$name" >/dev/null; then said=$("summary_$name" "$log" || true); fi
    printf 'ok   %-26s %4d s%s\n' "$name" $((SECONDS - began)) "${said:+  $said}"
  else
    local status=$?
    printf 'FAIL %-26s %4d s  (exit %d; the log, also in %s:)\n' "$name" $((SECONDS - began)) \
      "$status" "$log"
    # ctest's lines of tests that started or passed are left out; everything else is shown.
    grep -vE '^ *Start +[0-9]+: |^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* +Passed +' "$log" || true
    exit 1
  fi
}

# Builds one build folder; ninja's progress lines are left out of the log.
build() {
  cmake --build "$@" | sed '/^\[[0-9]*\/[0-9]*\] /d'
}

# Warnings of a build that passed (only the release build can have any) are shown.
build_summary() {
  local warnings
  warnings=$(grep -c 'warning:' "$1" || true)
  [ "$warnings" -eq 0 ] || {
    echo "$warnings warnings:"
    grep 'warning:' "$1"
  }
}

# The suite of one build: every test but the fault injection, in parallel.
suite() {
  ctest --test-dir "$1" --output-on-failure -j "$jobs" -E '^FaultInjection'
}
# "1 test", "12 tests".
tests_counted() {
  if [ "$1" -eq 1 ]; then echo "1 test"; else echo "$1 tests"; fi
}
suite_summary() {
  tests_counted "$(sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\).*/\1/p' "$1")"
}
fault_injection() {
  ctest --test-dir "$1" --output-on-failure -R '^FaultInjection' -V
}
fault_injection_summary() {
  sed -n 's/.*\[ fault injection \] //p' "$1"
}

summary_build_test() { build_summary "$1"; }
summary_suite() { suite_summary "$1"; }
summary_fault_injection() { fault_injection_summary "$1"; }
summary_build_sanitize() { build_summary "$1"; }
summary_suite_sanitize() { suite_summary "$1"; }
summary_fault_injection_sanitize() { fault_injection_summary "$1"; }
summary_build_release() { build_summary "$1"; }

# A test script's "ok name (time)" lines, counted.
script_summary() {
  tests_counted "$(grep -c '^ok ' "$1")"
}
summary_install() { script_summary "$1"; }
summary_play_command() { script_summary "$1"; }
summary_format_page() { script_summary "$1"; }
summary_debian_package() {
  echo "lintian --pedantic: nothing; $(sed -n 's/^reproducibility: //p' "$1")"
}
summary_readme() { script_summary "$1"; }
summary_browser_tests() { script_summary "$1"; }
summary_browser_wait_check() { script_summary "$1"; }
summary_browser_field_reader() { suite_summary "$1"; }

# The fuzzers' run counts, one line.
summary_fuzzing_long() { summary_fuzzing "$1"; }
summary_fuzzing() {
  sed -n 's/^fuzz \([a-z-]*\): Done \([0-9]*\) runs in \([0-9]*\) s.*/\1 \2 runs in \3 s/p' "$1" |
    paste -sd ';' | sed 's/;/; /g'
}

browser_build() {
  scripts/web.sh --single-file games/lighthouse | sed '/^\[[0-9]*\/[0-9]*\] /d' || return
  scripts/web.sh | sed '/^\[[0-9]*\/[0-9]*\] /d'
}
browser_field_reader() {
  # The field reader's tests on the browser build's library, under node.
  NODE_PATH=/usr/share/nodejs build build/web-wasm --target lorvex_field_reader_tests || return
  ctest --test-dir build/web-wasm --output-on-failure
}
browser_tests() {
  local test
  # The browser tests check the page with axe-core, from npm into the build folder.
  [ -f build/npm/node_modules/axe-core/axe.min.js ] ||
    npm install --prefix build/npm --no-audit --no-fund --silent axe-core@4.14.1 || return
  for test in tests/web/test_*.py; do
    /usr/bin/python3 "$test" build/web build/test/lorvex || return
  done
}

# The long campaigns of scripts/test.sh --long. Add a campaign as a stage here (and let a stage
# of the default run look at LORVEX_LONG=1 where it only runs longer, as the package test does).
long_campaigns() {
  stage fuzzing_long scripts/fuzz.sh --long
}

cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLORVEX_TESTS=ON \
  -DLORVEX_BENCHMARKS=ON -DLORVEX_WERROR=ON >/dev/null
stage build_test build build/test
stage suite suite build/test
stage fault_injection fault_injection build/test

cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLORVEX_SANITIZE=ON \
  -DLORVEX_TESTS=ON -DLORVEX_BENCHMARKS=OFF -DLORVEX_WERROR=ON >/dev/null
stage build_sanitize build build/sanitize
stage suite_sanitize suite build/sanitize
stage fault_injection_sanitize fault_injection build/sanitize

# Configured as the play command does (the install test checks that it never looked for the
# test frameworks); like the play command, warnings do not stop it.
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DLORVEX_TESTS=OFF \
  -DLORVEX_BENCHMARKS=OFF -DLORVEX_WERROR=OFF >/dev/null
stage build_release build build/release
stage install /usr/bin/python3 tests/package/test_install.py build/release
stage play_command /usr/bin/python3 tests/package/test_play_command.py
stage format_page /usr/bin/python3 tests/package/test_format_page.py build/release
stage debian_package /usr/bin/python3 tests/package/test_debian_package.py
stage readme /usr/bin/python3 tests/package/test_readme.py

stage browser_build browser_build
stage browser_field_reader browser_field_reader
stage browser_tests browser_tests
# The same tests on the build with emscripten's run-time checks: a function left out of the key
# wait's suspension that is on the stack at a wait traps there.
stage browser_wait_check scripts/web-wait-check.sh

stage fuzzing scripts/fuzz.sh

if [ "$LORVEX_LONG" = 1 ]; then
  long_campaigns
fi
echo "== all tests passed in $(($(date +%s) - start)) s"
