#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks the udev rule: its syntax (with `udevadm verify` where the installed
udev has it, and always with the parser below, which Debian 12's udev lacks),
and what it must do: seat access for the common USB-serial adapters through
the uaccess tag, never a world-writable mode, and FTDI's latency timer at 1 ms.

usage: udev_rule.py RULES_FILE
"""
import os
import re
import shutil
import subprocess
import sys

MATCH_KEYS = {"ACTION", "DEVPATH", "KERNEL", "KERNELS", "NAME", "SYMLINK", "SUBSYSTEM",
              "SUBSYSTEMS", "DRIVER", "DRIVERS", "ATTR", "ATTRS", "SYSCTL", "ENV", "CONST",
              "TAG", "TAGS", "TEST", "PROGRAM", "RESULT"}
ASSIGN_KEYS = {"NAME", "SYMLINK", "OWNER", "GROUP", "MODE", "SECLABEL", "ATTR", "SYSCTL", "ENV",
               "TAG", "RUN", "LABEL", "GOTO", "IMPORT", "OPTIONS"}
NEEDS_ATTRIBUTE = {"ATTR", "ATTRS", "SYSCTL", "ENV", "CONST", "SECLABEL", "IMPORT"}
MAY_HAVE_ATTRIBUTE = {"RUN", "TEST"}
PAIR = re.compile(r'\s*([A-Z]+)(?:\{([^{}]+)\})?\s*(==|!=|\+=|-=|:=|=)\s*"((?:[^"\\]|\\.)*)"\s*')

# USB vendor ids of FTDI, WCH (CH340), Silicon Labs (CP210x) and Prolific (PL2303).
ADAPTER_VENDORS = {"0403", "1a86", "10c4", "067b"}


def parse(text):
    """The rules as lists of (key, attribute, operator, value); syntax errors."""
    rules, errors = [], []
    for number, line in enumerate(text.replace("\\\n", "").splitlines(), 1):
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        pairs, at = [], 0
        while at < len(line):
            found = PAIR.match(line, at)
            if not found:
                errors.append(f"line {number}: cannot read {line[at:].strip()!r}")
                break
            key, attribute, operator, value = found.groups()
            matching = operator in ("==", "!=")
            if key not in (MATCH_KEYS if matching else ASSIGN_KEYS):
                errors.append(f"line {number}: {key} does not take {operator}")
            if attribute is None and key in NEEDS_ATTRIBUTE:
                errors.append(f"line {number}: {key} needs {{attribute}}")
            if attribute is not None and key not in NEEDS_ATTRIBUTE | MAY_HAVE_ATTRIBUTE:
                errors.append(f"line {number}: {key} takes no {{attribute}}")
            pairs.append((key, attribute, operator, value))
            at = found.end()
            if at < len(line):
                if line[at] != ",":
                    errors.append(f"line {number}: expected ',' before {line[at:].strip()!r}")
                    break
                at += 1
        rules.append(pairs)
    return rules, errors


def problems(text):
    rules, errors = parse(text)
    for rule in rules:
        for key, _, operator, value in rule:
            if key == "MODE" and (not re.fullmatch(r"0?[0-7]{3}", value) or int(value, 8) & 0o002):
                errors.append(f'MODE="{value}" lets every user write to the device')
    uaccess_vendors = {
        value
        for rule in rules if ("TAG", None, "+=", "uaccess") in rule
        and ("SUBSYSTEM", None, "==", "tty") in rule
        for key, attribute, operator, value in rule
        if (key, attribute, operator) == ("ATTRS", "idVendor", "==")
    }
    if ADAPTER_VENDORS - uaccess_vendors:
        errors.append(f"no uaccess for USB vendors {sorted(ADAPTER_VENDORS - uaccess_vendors)}")
    if not any(("DRIVER", None, "==", "ftdi_sio") in rule
               and ("ATTR", "latency_timer", "=", "1") in rule for rule in rules):
        errors.append("the FTDI latency timer is not set to 1 ms")
    return errors


# Faults the check must catch, each added to the good file.
BROKEN = [
    'SUBSYSTEM=="tty", MODE="0666"',
    'SUBSYSTEM=="tty", ATTRS{idVendor}=="0403", TAG=+"uaccess"',
    'SUBSYSTEM=="tty", ATTRS{idVendor}=="0403" TAG+="uaccess"',
    'SUBSYSTEM=="tty", ATTRS{idVendor}==0403, TAG+="uaccess"',
    'SUBSYTEM=="tty", TAG+="uaccess"',
    'ACTION="add", TAG+="uaccess"',
    'SUBSYSTEM=="tty", ATTRS{idVendor=="0403", TAG+="uaccess"',
    'SUBSYSTEM=="tty", ATTR=="x", TAG+="uaccess"',
]


def main():
    path = sys.argv[1]
    with open(path, encoding="utf-8") as f:
        good = f.read()
    failures = [f"{os.path.basename(path)}: {p}" for p in problems(good)]
    # The seat rules turn the tag into an ACL; a later file would be too late.
    if not os.path.basename(path) < "73-seat-late.rules":
        failures.append(f"{os.path.basename(path)} sorts after 73-seat-late.rules")
    for line in BROKEN:
        if not problems(good + line + "\n"):
            failures.append(f"the check lets through: {line}")

    # `udevadm verify` came with systemd 253; Debian 12 has 252.
    if shutil.which("udevadm") and subprocess.run(["udevadm", "verify", "--help"],
                                                 capture_output=True).returncode == 0:
        verified = subprocess.run(["udevadm", "verify", "--resolve-names=never", path],
                                  text=True, capture_output=True)
        if verified.returncode != 0:
            failures.append(f"udevadm verify:\n{verified.stdout}{verified.stderr}")
    else:
        print("udevadm verify is not available here; the syntax was checked by this script")

    if failures:
        sys.exit("\n".join(failures))


main()
