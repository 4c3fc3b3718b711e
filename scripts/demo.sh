#!/usr/bin/env bash
# Runs Korvane Plus against the simulated instrument: the window when there
# is a display, the live readings on the command line when there is none.
#   scripts/demo.sh BUILD
set -euo pipefail
build=${1:?usage: scripts/demo.sh BUILD}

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
# Paced at 9600 baud, like the real instrument.
"$build/bin/korvane-sim" --records 5 --paced --link "$port" >"$tmp/sim.out" &
sim_pid=$!
for _ in $(seq 50); do
  [ -e "$port" ] && break
  sleep 0.1
done
[ -e "$port" ] || { echo "demo: korvane-sim did not start" >&2; exit 1; }
echo "Simulated instrument on $(head -n1 "$tmp/sim.out"), reached as $port"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "Pick a wiring (3L-1N or 3L) to start the live readings."
  "$build/bin/korvane" --port "$port"
else
  echo "No display (DISPLAY and WAYLAND_DISPLAY are unset): live readings on the command line instead."
  "$build/bin/korvane-cli" live --wiring 3L-1N --count 3 --port "$port"
  echo
  echo "The stored records, as the window's Read downloads them:"
  "$build/bin/korvane-cli" download --port "$port" --csv "$tmp/records.csv"
  head -n 14 "$tmp/records.csv"
fi
