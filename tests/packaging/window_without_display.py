#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""korvane answers --version and --help without a display (where creating the
window's application aborts), as a packaging script or a man page build runs it.

usage: window_without_display.py KORVANE VERSION
"""
import os
import subprocess
import sys

NO_DISPLAY = {k: v for k, v in os.environ.items()
              if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}


def main():
    korvane, version = sys.argv[1:3]
    failures = []
    # arguments, what standard output must start with
    for arguments, expected in [
        (["--version"], f"korvane {version}\n"),
        (["-v"], f"korvane {version}\n"),
        (["--port", "/dev/ttyUSB0", "--version"], f"korvane {version}\n"),
        (["--help"], "Usage: "),
        (["-h"], "Usage: "),
    ]:
        shown = subprocess.run([korvane] + arguments, text=True, capture_output=True,
                               timeout=60, env=NO_DISPLAY)
        if shown.returncode != 0 or not shown.stdout.startswith(expected):
            failures.append(f"korvane {' '.join(arguments)}: exit {shown.returncode}, "
                            f"{shown.stdout!r} {shown.stderr!r}")
        elif expected == "Usage: " and "--port <path|url>" not in shown.stdout:
            failures.append(f"korvane {' '.join(arguments)} does not list --port:\n{shown.stdout}")
    if failures:
        sys.exit("\n".join(failures))


main()
