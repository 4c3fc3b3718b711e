#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the packages of one commit twice, from source folders at different
# paths, and fails unless the two builds give byte-identical .debs.
#
# usage: reproducible.sh WORK_DIR [COMMIT]   (COMMIT defaults to HEAD)
set -euo pipefail
work=$(realpath -m "$1")
commit=$(git -C "$(dirname "$0")" rev-parse "${2:-HEAD}")
build=$(dirname "$0")/build-deb.sh

rm -rf "$work"
# A compiler cache would hand the second build the first one's objects.
export CCACHE_DISABLE=1
"$build" "$work/first" "$commit"
"$build" "$work/second/elsewhere" "$commit"

status=0
for first in "$work"/first/*.deb; do
  name=$(basename "$first")
  second=$work/second/elsewhere/$name
  if cmp -s "$first" "$second"; then
    echo "identical: $name"
    continue
  fi
  status=1
  echo "DIFFERENT: $name" >&2
  # Which files differ (diffoscope, where installed, tells how).
  for deb in "$first" "$second"; do dpkg-deb -R "$deb" "$deb.unpacked"; done
  diff -rq "$first.unpacked" "$second.unpacked" >&2 ||
    continue
  echo "  same files with the same contents: the archives differ in times or order" >&2
done
[ $status -eq 0 ] && echo "Both builds of $commit gave identical packages."
exit $status
