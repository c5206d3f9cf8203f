#!/usr/bin/env bash
# Makes sure the Debian packages are installed that the player's build needs (no argument), that
# the tests need as well (--for-tests), or the tests and the fuzzers (--with-fuzzer), or what the
# benchmarks compare with (--with-bench): installs them when run as root, otherwise stops with
# the exact apt-get line to run.
set -euo pipefail
packages=(cmake ninja-build g++ libncurses-dev)
case "${1:-}" in
  --for-tests | --with-fuzzer)
    # GoogleTest, Google Benchmark, the terminal emulator of the end-to-end tests, the man page
    # checkers, what the Debian package's build reads its dependencies with, and Graphviz for the
    # checker's room map, and patch for the diff of its --fix --dry-run.
    packages+=(libgtest-dev libbenchmark-dev python3 python3-pyte mandoc groff-base dpkg-dev file
      graphviz locales patch)
    ;;&
  --with-fuzzer) packages+=(clang libclang-rt-dev) ;;
  # The browser build and its tests: the toolchain, a headless browser and its protocol client.
  --with-web) packages+=(emscripten nodejs chromium python3-websocket) ;;
  # The benchmarks' yardstick (dfrotz, for the peer game) and the system call count.
  --with-bench) packages+=(frotz strace) ;;
esac
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
# The terminal tests also run in en_US.UTF-8, which a fresh machine may not have generated.
needs_locale() {
  [ "${1:-}" = --for-tests ] || [ "${1:-}" = --with-fuzzer ] || return 1
  ! locale -a 2>/dev/null | grep -qix 'en_US.utf8'
}
make_locale() {
  if needs_locale "$@"; then
    if [ "$(id -u)" -eq 0 ]; then
      localedef -i en_US -c -f UTF-8 en_US.UTF-8
    else
      echo "The locale en_US.UTF-8 is missing. Make it with:"
      echo "  sudo localedef -i en_US -c -f UTF-8 en_US.UTF-8"
      exit 1
    fi
  fi
}
[ ${#missing[@]} -eq 0 ] && make_locale "$@" && exit 0
if [ "$(id -u)" -eq 0 ]; then
  echo "Installing: ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -o DPkg::Lock::Timeout=600 "${missing[@]}" >/dev/null ||
    { apt-get update >/dev/null && DEBIAN_FRONTEND=noninteractive apt-get install -y -o DPkg::Lock::Timeout=600 "${missing[@]}" >/dev/null; }
else
  echo "Missing packages. Install them with:"
  echo "  sudo apt-get install -y ${missing[*]}"
  exit 1
fi
make_locale "$@"
