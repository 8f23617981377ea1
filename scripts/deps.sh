#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages (plus any named as arguments) the build, the program and the tests need, and nothing that is
# already there. Runs apt-get as root, or through sudo.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ pkg-config
  # core tests and benchmarks
  googletest libgtest-dev libgmock-dev libgmp-dev libbenchmark-dev
  # window
  qt6-base-dev qt6-base-dev-tools qt6-l10n-tools libgl-dev
  # at run time: the metric-compatible font and Qt's own German texts
  fonts-liberation2 qt6-translations-l10n qt6-qpa-plugins
  # real-window checks and screenshots
  xvfb x11-utils xdotool imagemagick python3-xlib
  # sanitizers' and fuzzers' compiler, the system-call check
  clang libclang-rt-14-dev strace
  # accessibility tree through AT-SPI on a private D-Bus session
  python3-pyatspi at-spi2-core dbus-daemon
  # desktop integration checks and the Debian package
  desktop-file-utils appstream dpkg-dev fakeroot file
  # further packages a caller needs, e.g. run.sh on a machine without a display
  "$@"
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null | grep -qx installed; then
    missing+=("$p")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "Installing: ${missing[*]}"
as_root=()
if [[ $(id -u) -ne 0 ]]; then
  as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
