#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Renders each view of the window, with live readings from the simulated
# instrument, and the phasor and trends windows, to PNG files on the offscreen platform.
#   scripts/screenshots.sh BUILD OUTDIR
set -euo pipefail
build=${1:?usage: scripts/screenshots.sh BUILD OUTDIR}
outdir=${2:?usage: scripts/screenshots.sh BUILD OUTDIR}

. "$(dirname "$0")/with-sim.sh"
start_sim "$build" --records 12

# A screen with room for the whole window, which would scroll on a smaller one.
screen=$(mktemp --suffix=.json)
trap 'rm -f "$screen"; stop_sim' EXIT
echo '{"screens":[{"name":"s","x":0,"y":0,"width":1280,"height":1024,"logicalDpi":96,"dpr":1}]}' \
  >"$screen"
QT_QPA_PLATFORM=offscreen:configfile=$screen "$build/bin/korvane-window-shots" "$port" "$outdir"
# The same under a dark theme: the design's boxes keep texts that can be read.
QT_QPA_PLATFORM=offscreen:configfile=$screen "$build/bin/korvane-window-shots" "$port" "$outdir" dark
# The first page in Chinese, for the README.
QT_QPA_PLATFORM=offscreen:configfile=$screen "$build/bin/korvane-window-shots" "$port" "$outdir" zh_CN
# The phasor and trends windows, from the simulator's model on a simulated clock.
QT_QPA_PLATFORM=offscreen "$build/bin/korvane-view-shots" "$outdir"
ls "$outdir"/*.png
