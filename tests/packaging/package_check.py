#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks the Debian packages that `make package` built, as Debian would:
lintian finds no error and no warning, hardening-check passes for every
program, the package carries exactly the expected files, the programs have no
RUNPATH and no .comment section and their debug symbols are in the -dbgsym
package, the dependencies come from the libraries they link, and each program
starts from the unpacked tree without a display.

usage: package_check.py BUILD_DIR
"""
import os
import re
import shutil
import subprocess
import sys

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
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
        "usr/share/doc/korvane-plus/copyright",
        "usr/share/doc/korvane-plus/changelog.gz",
        "usr/share/doc/korvane-plus/README.md",
        "lib/systemd/system/korvane-agent.service",
        "usr/lib/sysusers.d/korvane-agent.conf",
        "usr/share/man/man5/korvane-agent.conf.5.gz",
        "etc/korvane/agent.conf",
    }
    # The pictures of the manual, beside it.
    | {f"usr/share/doc/korvane-plus/docs/screenshots/{name}"
       for name in os.listdir(os.path.join(SOURCE, "docs", "screenshots")) if name.endswith(".png")}
)
# Libraries the programs link; each must be named in Depends.
# The agent's outbox needs Qt's SQLite driver, a plugin no program links; the window its Song face.
EXPECTED_DEPENDS = ["libqt6core6", "libqt6network6", "libqt6serialport6", "libqt6widgets6",
                    "libxlsxwriter", "libmosquitto1", "libqt6sql6-sqlite", "fonts-arphic-uming"]
NO_DISPLAY = {k: v for k, v in os.environ.items()
              if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}


def run(*args, **kwargs):
    return subprocess.run(args, check=True, text=True, capture_output=True, **kwargs).stdout


def unpack(deb, root):
    shutil.rmtree(root, ignore_errors=True)
    os.makedirs(root)
    run("dpkg-deb", "-x", deb, root)
    return {
        os.path.relpath(os.path.join(folder, name), root)
        for folder, _, names in os.walk(root)
        for name in names
    }


def is_elf(path):
    with open(path, "rb") as f:
        return f.read(4) == b"\x7fELF"


def toolchain_marks_cfi():
    """Whether the C library's start files carry the x86 IBT and SHSTK marks.
    A program is marked only when every object linked into it is, and Debian
    12's are not: there no program gets the marks (/usr/bin/ls neither), so
    hardening-check's control flow integrity check is left out where they lack."""
    start = run("gcc", "-print-file-name=Scrt1.o").strip()
    return "x86 feature: IBT, SHSTK" in run("readelf", "--notes", start)


def check_binary(path, debug_files, hardening_options):
    failures = []
    name = os.path.basename(path)
    hardening = subprocess.run(["hardening-check", *hardening_options, path], text=True,
                               capture_output=True)
    print(hardening.stdout + hardening.stderr, end="")
    if hardening.returncode != 0:
        failures.append(f"hardening-check fails for {name}")
    dynamic = run("readelf", "--dynamic", path)
    paths = re.findall(r"\((?:RPATH|RUNPATH)\).*\[(.*)\]", dynamic)
    if paths:
        failures.append(f"{name} has a RUNPATH: {paths}")
    if re.search(r"\] \.comment\s", run("readelf", "--section-headers", "--wide", path)):
        failures.append(f"{name} has a .comment section")
    build_id = re.search(r"Build ID: ([0-9a-f]+)", run("readelf", "--notes", path))
    if not build_id:
        failures.append(f"{name} has no Build ID")
    else:
        debug = f"usr/lib/debug/.build-id/{build_id[1][:2]}/{build_id[1][2:]}.debug"
        if debug not in debug_files:
            failures.append(f"{name}: no {debug} in the -dbgsym package")
    return failures


def main():
    build = os.path.abspath(sys.argv[1])
    version = run("dpkg-parsechangelog", "-l", os.path.join(SOURCE, "debian/changelog"),
                  "-S", "Version").strip()
    arch = run("dpkg", "--print-architecture").strip()
    deb = os.path.join(build, f"korvane-plus_{version}_{arch}.deb")
    dbgsym = os.path.join(build, f"korvane-plus-dbgsym_{version}_{arch}.deb")
    for package in (deb, dbgsym):
        if not os.path.isfile(package):
            sys.exit(f"no {package}: run make package")
    failures = []

    linted = subprocess.run(["lintian", "--fail-on", "error,warning", "--display-info",
                             deb, dbgsym], text=True, capture_output=True)
    print(f"lintian: exit {linted.returncode}\n{linted.stdout}{linted.stderr}", end="")
    if linted.returncode != 0:
        failures.append(f"lintian found errors or warnings:\n{linted.stdout}{linted.stderr}")

    root = os.path.join(build, "package-check")
    files = unpack(deb, os.path.join(root, "korvane-plus"))
    debug_files = unpack(dbgsym, os.path.join(root, "korvane-plus-dbgsym"))
    print("\n".join("/" + f for f in sorted(files)))
    if files != EXPECTED_FILES:
        failures.append(f"missing {sorted(EXPECTED_FILES - files)}, "
                        f"unexpected {sorted(files - EXPECTED_FILES)}")

    hardening_options = [] if toolchain_marks_cfi() else ["--nocfprotection"]
    print(f"hardening-check {' '.join(hardening_options)}")
    for f in sorted(files):
        path = os.path.join(root, "korvane-plus", f)
        if is_elf(path):
            failures += check_binary(path, debug_files, hardening_options)

    fields = {f: run("dpkg-deb", "-f", deb, f).strip() for f in ("Package", "Version", "Depends")}
    print("\n".join(f"{k}: {v}" for k, v in fields.items()))
    for library in EXPECTED_DEPENDS:
        if library not in fields["Depends"]:
            failures.append(f"Depends lacks {library}")

    for program in PROGRAMS:
        started = subprocess.run([os.path.join(root, "korvane-plus/usr/bin", program), "--version"],
                                 text=True, capture_output=True, timeout=60, env=NO_DISPLAY)
        if started.returncode != 0 or started.stdout != f"{program} {version}\n":
            failures.append(f"{program} --version: exit {started.returncode}, "
                            f"{started.stdout!r} {started.stderr!r}")

    if failures:
        sys.exit("\n".join(failures))
    print("The packages pass lintian, hardening-check and the file list.")


main()
