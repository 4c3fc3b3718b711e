#!/usr/bin/env bash
# Renders each view of the window, with live readings from the simulated
# instrument, to PNG files on the offscreen platform.
#   scripts/screenshots.sh BUILD OUTDIR
set -euo pipefail
build=${1:?usage: scripts/screenshots.sh BUILD OUTDIR}
outdir=${2:?usage: scripts/screenshots.sh BUILD OUTDIR}

tmp=$(mktemp -d)
sim_pid=
cleanup() {
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT

port="$tmp/korvane-tty"
"$build/bin/korvane-sim" --records 12 --link "$port" >"$tmp/sim.out" &
sim_pid=$!
for _ in $(seq 50); do
  [ -e "$port" ] && break
  sleep 0.1
done
[ -e "$port" ] || { echo "screenshots: korvane-sim did not start" >&2; exit 1; }

QT_QPA_PLATFORM=offscreen "$build/bin/korvane" --port "$port" --screenshot-dir "$outdir"
ls "$outdir"/*.png
