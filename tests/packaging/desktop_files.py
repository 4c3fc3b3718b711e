#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks the desktop entry, the AppStream metainfo and the icons as the
package installs them: the validators pass, and the files agree with each
other (the entry starts a program the package carries, its icon exists in
every size, the newest release is this version).

usage: desktop_files.py UNPACKED_ROOT VERSION
"""
import configparser
import os
import struct
import subprocess
import sys
import xml.etree.ElementTree as ET

APP_ID = "org.korvane.KorvanePlus"
PNG_SIZES = (16, 32, 48, 64, 128, 256)


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    return struct.unpack(">II", head[16:24])


def main():
    root, version = sys.argv[1:3]
    share = os.path.join(root, "usr/share")
    desktop = os.path.join(share, "applications", f"{APP_ID}.desktop")
    metainfo = os.path.join(share, "metainfo", f"{APP_ID}.metainfo.xml")
    failures = []

    for command in (["desktop-file-validate", desktop],
                    ["appstreamcli", "validate", "--no-net", "--explain", metainfo]):
        checked = subprocess.run(command, text=True, capture_output=True)
        if checked.returncode != 0 or (command[0] == "desktop-file-validate" and checked.stdout):
            failures.append(f"{' '.join(command)}:\n{checked.stdout}{checked.stderr}")

    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    entry.read(desktop, encoding="utf-8")
    fields = entry["Desktop Entry"]
    if fields.get("Name") != "Korvane Plus" or fields.get("Terminal") != "false":
        failures.append(f"Name {fields.get('Name')!r}, Terminal {fields.get('Terminal')!r}")
    program = fields.get("Exec", "").split()[0]
    if not os.path.isfile(os.path.join(root, "usr/bin", program)):
        failures.append(f"Exec={program}: not in /usr/bin of the package")
    icon = fields.get("Icon")
    hicolor = os.path.join(share, "icons/hicolor")
    if not os.path.isfile(os.path.join(hicolor, "scalable/apps", f"{icon}.svg")):
        failures.append(f"Icon={icon}: no scalable icon")
    for n in PNG_SIZES:
        png = os.path.join(hicolor, f"{n}x{n}/apps", f"{icon}.png")
        if not os.path.isfile(png) or png_size(png) != (n, n):
            failures.append(f"{png}: not a {n}x{n} PNG")

    component = ET.parse(metainfo).getroot()
    launchable = component.findtext("launchable")
    if launchable != os.path.basename(desktop):
        failures.append(f"launchable {launchable!r} is not the desktop entry")
    newest = component.find("releases/release")
    if newest is None or newest.get("version") != version:
        failures.append(f"the newest release in the metainfo is not {version}")

    if failures:
        sys.exit("\n".join(failures))


main()
