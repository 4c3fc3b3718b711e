#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the benchmark programs of a build, each under a header line; builds nothing.
# Usage: scripts/bench.sh BUILD_DIR. Fails when a program is missing or fails.
set -uo pipefail

if [ $# -ne 1 ]; then
    echo "usage: $0 BUILD_DIR" >&2
    exit 2
fi
bin="$1/bin"

# The known ones in this order, then any newer bench_* program.
benches=(bench_inputdata bench_reply_latency bench_records_grid bench_download_rate
         bench_export_records bench_export_floor bench_window_download)
for path in "$bin"/bench_*; do
    [ -x "$path" ] || continue
    name=$(basename "$path")
    [[ " ${benches[*]} " == *" $name "* ]] || benches+=("$name")
done

failed=()
for name in "${benches[@]}"; do
    echo "== $name"
    if [ ! -x "$bin/$name" ]; then
        echo "$bin/$name: not built" >&2
        failed+=("$name")
    elif ! "$bin/$name"; then
        failed+=("$name")
    fi
    echo
done

if [ ${#failed[@]} -ne 0 ]; then
    echo "failed: ${failed[*]}" >&2
    exit 1
fi
