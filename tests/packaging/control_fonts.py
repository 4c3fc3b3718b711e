#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The package brings the window's fonts: the Song face its captions are designed in as a
dependency (without it they clip and the Chinese window is boxes), and a Chinese sans face
recommended.

usage: control_fonts.py debian/control
"""
import re
import sys


def fields(path):
    """The binary package's fields, comments dropped and continuation lines joined."""
    text = open(path, encoding="utf-8").read()
    stanzas = [s for s in re.split(r"\n\s*\n", text) if "Package:" in s]
    found = {}
    name = None
    for line in stanzas[0].splitlines():
        if line.startswith("#"):
            continue
        if line[:1].isspace() and name:
            found[name] += " " + line.strip()
        elif ":" in line:
            name, value = line.split(":", 1)
            found[name] = value.strip()
    return found


def names(field):
    """Each relation of a field as the set of packages that satisfy it."""
    return [{alt.split()[0] for alt in rel.split("|")}
            for rel in (r.strip() for r in field.split(",")) if rel]


control = fields(sys.argv[1])
depends = names(control.get("Depends", ""))
recommends = names(control.get("Recommends", ""))
failures = []
if {"fonts-arphic-uming"} not in depends:
    failures.append("Depends lacks fonts-arphic-uming")
if not any(rel & {"fonts-noto-cjk", "fonts-wqy-microhei"} for rel in recommends):
    failures.append("Recommends lacks a Chinese sans face (fonts-noto-cjk | fonts-wqy-microhei)")
for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
