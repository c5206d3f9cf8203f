#!/usr/bin/env bash
# Builds the Debian package from debian/ with dpkg-buildpackage, in a copy of the checkout's files
# (so the checkout stays clean), and writes it to the output folder (build/package unless given):
#
#   scripts/package.sh [output-folder]
#
# The build is reproducible: the same commit gives the same .deb bytes in any folder at any time.
# SOURCE_DATE_EPOCH is the commit's time (the changelog's date outside a git checkout), and
# LORVEX_MAINTAINER, when set, fills the package's Maintainer field.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-packages.sh --for-package
output=$(realpath -m "${1:-build/package}")
version=$(dpkg-parsechangelog -S Version)
source=$output/lorvex-$version
rm -rf "$source"
mkdir -p "$source"
# The files a clone holds: the tracked ones and new ones git does not ignore, as they are now.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' name; do
      [[ -f $name ]] && printf '%s\0' "$name"
    done | tar --null --files-from=- -cf - | tar -xf - -C "$source"
  : "${SOURCE_DATE_EPOCH:=$(git log -1 --format=%ct)}"
else
  tar --exclude=./build -cf - . | tar -xf - -C "$source"
  : "${SOURCE_DATE_EPOCH:=$(dpkg-parsechangelog -S Timestamp)}"
fi
export SOURCE_DATE_EPOCH
# Every file's time is the commit's, so that what is installed as it is (the games, the README)
# carries the same time in every checkout.
find "$source" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
rm -f "$output"/lorvex_"$version"_*.deb "$output"/lorvex-dbgsym_"$version"_*.deb
(cd "$source" && dpkg-buildpackage -b -us -uc >"$output/build.log" 2>&1) || {
  cat "$output/build.log"
  exit 1
}
rm -rf "$source"
ls "$output"/lorvex_"$version"_*.deb
