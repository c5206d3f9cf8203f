#!/usr/bin/env bash
# Makes sure the Debian packages the build and the tests need are installed: installs them when
# run as root, otherwise stops with the exact apt-get line to run.
set -euo pipefail
packages=(cmake ninja-build g++ libncurses-dev libgtest-dev libbenchmark-dev python3 python3-pyte graphviz)
if [ "${1:-}" = "--with-fuzzer" ]; then packages+=(clang libclang-rt-dev); fi
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  echo "Installing: ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}" >/dev/null ||
    { apt-get update >/dev/null && DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}" >/dev/null; }
else
  echo "Missing packages. Install them with:"
  echo "  sudo apt-get install -y ${missing[*]}"
  exit 1
fi
