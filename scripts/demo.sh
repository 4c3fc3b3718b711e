#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs Korvane Plus against the simulated instrument: the window when there
# is a display, the live readings on the command line when there is none.
#   scripts/demo.sh BUILD
set -euo pipefail
build=${1:?usage: scripts/demo.sh BUILD}

. "$(dirname "$0")/with-sim.sh"
# Paced at 9600 baud, like the real instrument.
start_sim "$build" --records 5 --paced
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
