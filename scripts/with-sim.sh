# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the scripts that run the program against korvane-sim:
#   start_sim BUILD [korvane-sim options...]
# starts the simulated instrument, sets $port to the path that reaches it and
# $tmp to a scratch folder, and stops both when the script exits.

tmp=$(mktemp -d)
sim_pid=
stop_sim() {
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  rm -rf "$tmp"
}
trap stop_sim EXIT

start_sim() {
  local build=$1
  shift
  port="$tmp/korvane-tty"
  "$build/bin/korvane-sim" "$@" --link "$port" >"$tmp/sim.out" &
  sim_pid=$!
  for _ in $(seq 50); do
    [ -e "$port" ] && return 0
    sleep 0.1
  done
  echo "$(basename "$0"): korvane-sim did not start" >&2
  exit 1
}
