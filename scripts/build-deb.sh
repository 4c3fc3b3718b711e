#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian packages with dpkg-buildpackage from a copy of the source and
# puts korvane-plus_<version>_<arch>.deb and its -dbgsym package in OUT_DIR.
#
# usage: build-deb.sh OUT_DIR [COMMIT]
#   Without COMMIT the source is the working tree (its tracked and new files,
#   not the ignored ones); with COMMIT it is that commit as git stores it.
#   File times in the package are those of the commit (HEAD without COMMIT).
set -euo pipefail
out=$(realpath -m "$1")
commit=${2:-}
cd "$(dirname "$0")/.."

# dpkg-buildpackage writes beside the source folder and leaves its build
# folder inside it, so both stay in a folder of their own.
work=$out/deb-build
rm -rf "$work"
source=$work/korvane-plus
mkdir -p "$source"
if [ -n "$commit" ]; then
  git archive "$commit" | tar -x -C "$source"
else
  git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
    tar --null -T - -c | tar -x -C "$source"
fi

# The commit's time: dpkg-deb clamps the file times in the package to it, and
# rcc stamps the program's resources with it instead of the files' times.
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct "${commit:-HEAD}")}
(cd "$source" && dpkg-buildpackage -b -us -uc -Jauto)

version=$(dpkg-parsechangelog -l "$source/debian/changelog" -S Version)
arch=$(dpkg --print-architecture)
for package in korvane-plus korvane-plus-dbgsym; do
  deb=${package}_${version}_${arch}.deb
  cp "$work/$deb" "$out/$deb"
  echo "$out/$deb"
done
