#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Builds korvane-plus_<version>_<arch>.deb from the build folder, unpacks it
and checks what it carries: exactly the expected files, dependencies computed
from the binaries, and programs that start from the unpacked tree.

usage: package.py BUILD_DIR VERSION UNPACK_DIR
"""
import os
import shutil
import subprocess
import sys

APP_ID = "org.korvane.KorvanePlus"
PROGRAMS = ["korvane", "korvane-cli", "korvane-sim", "korvane-agent"]
EXPECTED_FILES = (
    {f"usr/bin/{p}" for p in PROGRAMS}
    | {f"usr/share/man/man1/{p}.1.gz" for p in PROGRAMS}
    | {f"usr/share/icons/hicolor/{n}x{n}/apps/{APP_ID}.png" for n in (16, 32, 48, 64, 128, 256)}
    | {
        f"usr/share/icons/hicolor/scalable/apps/{APP_ID}.svg",
        f"usr/share/applications/{APP_ID}.desktop",
        f"usr/share/metainfo/{APP_ID}.metainfo.xml",
        "usr/lib/udev/rules.d/70-korvane-plus.rules",
        "usr/lib/systemd/system/korvane-agent.service",
        "usr/lib/sysusers.d/korvane-agent.conf",
        "usr/share/man/man5/korvane-agent.conf.5.gz",
        "etc/korvane/agent.conf",
    }
)
# Libraries the programs link; each must be named in Depends.
# The agent's outbox needs Qt's SQLite driver, a plugin no program links.
EXPECTED_DEPENDS = ["libqt6core6", "libqt6serialport6", "libqt6widgets6", "libxlsxwriter",
                    "libmosquitto1", "libqt6sql6-sqlite"]


def run(*args, **kwargs):
    return subprocess.run(args, check=True, text=True, capture_output=True, **kwargs).stdout


def main():
    build, version, root = sys.argv[1:4]
    arch = run("dpkg", "--print-architecture").strip()
    deb = os.path.join(build, f"korvane-plus_{version}_{arch}.deb")
    # An old package must not pass for this build's.
    if os.path.exists(deb):
        os.remove(deb)
    built = subprocess.run(["cmake", "--build", build, "--target", "package"],
                           text=True, capture_output=True)
    if built.returncode != 0 or not os.path.isfile(deb):
        sys.exit(f"no {deb}:\n{built.stdout}{built.stderr}")

    shutil.rmtree(root, ignore_errors=True)
    run("dpkg-deb", "-x", deb, root)
    files = {
        os.path.relpath(os.path.join(folder, name), root)
        for folder, _, names in os.walk(root)
        for name in names
    }
    failures = []
    if files != EXPECTED_FILES:
        failures.append(f"missing {sorted(EXPECTED_FILES - files)}, "
                        f"unexpected {sorted(files - EXPECTED_FILES)}")

    fields = {f: run("dpkg-deb", "-f", deb, f).strip() for f in ("Package", "Version", "Depends")}
    print("\n".join(f"{k}: {v}" for k, v in fields.items()))
    print("\n".join("/" + f for f in sorted(files)))
    if fields["Version"] != version:
        failures.append(f"package version {fields['Version']}, expected {version}")
    for library in EXPECTED_DEPENDS:
        if library not in fields["Depends"]:
            failures.append(f"Depends lacks {library}")

    for program in PROGRAMS:
        started = subprocess.run([os.path.join(root, "usr/bin", program), "--version"],
                                 text=True, capture_output=True, timeout=60)
        if started.returncode != 0 or started.stdout != f"{program} {version}\n":
            failures.append(f"{program} --version: exit {started.returncode}, "
                            f"{started.stdout!r} {started.stderr!r}")

    if failures:
        sys.exit("\n".join(failures))


main()
