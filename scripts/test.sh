#!/usr/bin/env bash
# Builds everything and runs every test: the suite, the same suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, and a bounded fuzzing run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-packages.sh --with-fuzzer
jobs=$(nproc)
start=$(date +%s)
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# The test command's own builds stop at any warning (the play command's never do).
export LORVEX_WERROR=ON

# Builds one build folder, showing the compiler's messages but not the progress lines.
build() {
  cmake --build "$1" | sed '/^\[[0-9]*\/[0-9]*\] /d'
}

# Runs the suite of one build: failing tests in full, passing ones as a count. The
# fault-injection test runs on its own so that its counts (calls failed, runs checked) show.
run_suite() {
  local build=$1
  if ! ctest --test-dir "$build" --output-on-failure -j "$jobs" -E '^FaultInjection' \
    >"$build/suite.log" 2>&1; then
    grep -vE '^ *Start +[0-9]+: |^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* +Passed +' "$build/suite.log"
    return 1
  fi
  grep -E 'tests passed' "$build/suite.log"
  if ! ctest --test-dir "$build" --output-on-failure -R '^FaultInjection' -V >"$build/fault-injection.log" 2>&1; then
    cat "$build/fault-injection.log"
    return 1
  fi
  grep -E '\[ fault injection \]|tests passed' "$build/fault-injection.log"
}

echo "== build and test"
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLORVEX_TESTS=ON \
  -DLORVEX_BENCHMARKS=ON -DLORVEX_WERROR=ON >/dev/null
build build/test
run_suite build/test

echo "== build and test under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLORVEX_SANITIZE=ON \
  -DLORVEX_TESTS=ON -DLORVEX_BENCHMARKS=OFF -DLORVEX_WERROR=ON >/dev/null
build build/sanitize
run_suite build/sanitize

echo "== the release build: install, Debian package, the play command"
# Configured as the play command does (the install test checks that it never looked for the
# test frameworks); like the play command, warnings do not stop it.
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DLORVEX_TESTS=OFF \
  -DLORVEX_BENCHMARKS=OFF -DLORVEX_WERROR=OFF >/dev/null
build build/release
/usr/bin/python3 tests/package/test_install.py build/release
/usr/bin/python3 tests/package/test_play_command.py
/usr/bin/python3 tests/package/test_readme.py

echo "== browser build and tests in headless Chromium"
scripts/web.sh --single-file games/lighthouse
scripts/web.sh
# The field reader's tests on the browser build's library, under node.
NODE_PATH=/usr/share/nodejs cmake --build build/web-wasm --target lorvex_field_reader_tests
ctest --test-dir build/web-wasm --output-on-failure
# The browser tests check the page with axe-core, from npm into the build folder.
[ -f build/npm/node_modules/axe-core/axe.min.js ] ||
  npm install --prefix build/npm --no-audit --no-fund --silent axe-core@4.14.1
for test in tests/web/test_*.py; do
  /usr/bin/python3 "$test" build/web build/test/lorvex
done

echo "== bounded fuzzing runs"
scripts/fuzz.sh
echo "== all tests passed in $(( $(date +%s) - start )) s"
