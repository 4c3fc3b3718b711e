#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages the build, the tests and the demo need.
# Quiet and quick when everything is already there.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config clang-format
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev libgl-dev
  # Qt Charts; its CMake files need Qt OpenGL's, which qt6-charts-dev does not pull in.
  qt6-charts-dev libqt6opengl6-dev
  libxlsxwriter-dev libgtest-dev
  # The translations: lupdate and lrelease, their CMake functions, and Qt's own texts in Chinese.
  qt6-l10n-tools qt6-tools-dev qt6-translations-l10n
  fonts-arphic-uming fonts-dejavu-core
  python3-openpyxl xvfb xauth
  librsvg2-bin dpkg-dev desktop-file-utils appstream groff-base
  # a serial server on the network, for the tests of tcp:// and rfc2217:// ports
  ser2net
  # The site report's PDF is read back in the tests: pdftoppm, pdftotext, pdfimages.
  poppler-utils
  # The Debian package: its build, lintian and hardening-check (devscripts).
  debhelper lintian devscripts
  # korvane-agent: MQTT client, the outbox's SQLite driver; its tests' broker, database and CA.
  libmosquitto-dev libqt6sql6-sqlite mosquitto mosquitto-clients influxdb openssl
  # bench_agent's yardstick: a Python poller of the same outputs.
  python3-serial python3-paho-mqtt
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages: ${missing[*]}" >&2
  echo "Install them with: sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
