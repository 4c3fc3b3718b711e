#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks the manual pages against the programs: every option that --help
lists (and every korvane-cli command) is described, every option described
exists, and groff renders each page without a warning.

usage: man_pages.py MAN_DIR KORVANE KORVANE_CLI KORVANE_SIM
"""
import os
import re
import subprocess
import sys

OPTION = re.compile(r"--[a-z][a-z0-9-]*")


def help_text(program):
    shown = subprocess.run([program, "--help"], text=True, capture_output=True, timeout=60)
    if shown.returncode != 0:
        sys.exit(f"{program} --help: exit {shown.returncode}\n{shown.stderr}")
    return shown.stdout


def sections(page):
    """Section name -> its roff text, with roff's \\- read as a hyphen."""
    text = page.replace("\\-", "-")
    parts = re.split(r"^\.SH (.+)$", text, flags=re.M)
    return {name.strip('"'): body for name, body in zip(parts[1::2], parts[2::2])}


def described_options(section):
    # An option's entry is the first line of a .TP paragraph.
    headers = re.findall(r"^\.TP\n(\.B.*)$", section, re.M)
    return {option for header in headers for option in OPTION.findall(header)}


def check(name, page, help_shown):
    failures = []
    parts = sections(page)
    described = described_options(parts.get("OPTIONS", "") + parts.get("FAULTS", ""))
    listed = set(OPTION.findall(help_shown))
    for option in sorted(listed - described):
        failures.append(f"{name}.1 does not describe {option}")
    for option in sorted(described - listed):
        failures.append(f"{name}.1 describes {option}, which --help does not list")
    if name == "korvane-cli":
        commands = re.search(r"^Commands:\n((?:  .+\n)+)", help_shown, re.M)
        for command in re.findall(r"^  (\S+)", commands.group(1) if commands else "", re.M):
            if not re.search(rf"^\.TP\n\.B {command}$", parts.get("COMMANDS", ""), re.M):
                failures.append(f"{name}.1 does not describe the command {command}")
        if not commands:
            failures.append("korvane-cli --help lists no commands")
    for needed in ("NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "EXAMPLES"):
        if needed not in parts:
            failures.append(f"{name}.1 has no {needed} section")
    return failures


def main():
    man_dir, programs = sys.argv[1], sys.argv[2:]
    failures = []
    for program in programs:
        name = os.path.basename(program)
        path = os.path.join(man_dir, f"{name}.1")
        with open(path, encoding="utf-8") as f:
            page = f.read()
        failures += check(name, page, help_text(program))
        rendered = subprocess.run(["groff", "-man", "-ww", "-z", path], text=True,
                                  capture_output=True)
        if rendered.returncode != 0 or rendered.stderr:
            failures.append(f"groff on {name}.1:\n{rendered.stderr}")
    if failures:
        sys.exit("\n".join(failures))


main()
