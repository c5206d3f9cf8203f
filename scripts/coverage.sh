#!/usr/bin/env bash
# A coverage report of the product code: the test suite (its GoogleTest binary) and the
# whole-game fuzz corpora (fuzz/corpus, tests/fixtures/fuzz and the folders given, such as the
# corpus a campaign grew in build/fuzz/games/corpus), counted by clang in build/coverage. Prints
# the report of lines, functions and branches reached per file and in all; no figure is a target.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/coverage
flags="-fprofile-instr-generate -fcoverage-mapping"
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLORVEX_TESTS=ON \
  -DLORVEX_BENCHMARKS=OFF -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
cmake --build "$build" --target lorvex_tests lorvex_corpus_replay | sed '/^\[[0-9]*\/[0-9]*\] /d'
rm -rf "$build/profiles" && mkdir -p "$build/profiles"
# %4m: the many processes the tests fork merge their counts into a few files as they go.
LLVM_PROFILE_FILE="$(pwd)/$build/profiles/suite-%4m.profraw" "$build/lorvex_tests" \
  >"$build/suite.log" 2>&1 || { tail -n 30 "$build/suite.log"; exit 1; }
grep -E 'PASSED|FAILED' "$build/suite.log"
LLVM_PROFILE_FILE="$(pwd)/$build/profiles/corpus-%4m.profraw" "$build/lorvex_corpus_replay" \
  fuzz/corpus tests/fixtures/fuzz "$@"
llvm-profdata merge -sparse "$build"/profiles/*.profraw -o "$build/coverage.profdata"
llvm-cov report "$build/lorvex_tests" -object "$build/lorvex_corpus_replay" \
  -instr-profile="$build/coverage.profdata" \
  -ignore-filename-regex='(^|/)(tests|fuzz|bench|googletest)/|^/usr/' | tee "$build/report.txt"
