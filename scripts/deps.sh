#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages a profile needs, and nothing that is already there. Runs apt-get as
# root, or through sudo.
#
#   scripts/deps.sh [--run|--test] [package ...]
#
#   --run   only what building and starting the program needs (./run.sh, the Install section)
#   --test  everything the whole test suite needs (./test.sh); the default
#
# Further packages named as arguments are installed as well (e.g. x11vnc for a headless ./run.sh).
set -euo pipefail

profile=test
case ${1:-} in
  --run) profile=run; shift ;;
  --test) profile=test; shift ;;
esac

run_packages=(
  # build
  cmake ninja-build g++ pkg-config
  # window
  qt6-base-dev qt6-base-dev-tools libgl-dev
  # at run time: the metric-compatible font, Qt's own German texts, X11 and Wayland platforms
  fonts-liberation2 qt6-translations-l10n qt6-qpa-plugins qt6-wayland
)

test_packages=(
  # core tests and benchmarks
  googletest libgtest-dev libgmock-dev libgmp-dev libbenchmark-dev
  # the window tests' translations tooling
  qt6-l10n-tools
  # real-window checks and screenshots under X11, bare and with a window manager
  xvfb x11-utils xdotool imagemagick python3-xlib openbox
  # the same under a headless Wayland compositor
  sway grim wtype
  # the window in headless GNOME and KDE Plasma sessions (mutter with Xwayland, kwin_wayland
  # with the Breeze title bar), their input and window D-Bus interfaces, title widths by Pango
  mutter xwayland kwin-wayland kwin-style-breeze python3-dbus python3-gi gir1.2-pango-1.0
  # the headless run.sh and its access check
  x11vnc
  # sanitizers' and fuzzers' compiler, the system-call check
  clang libclang-rt-14-dev strace
  # accessibility tree through AT-SPI on a private D-Bus session
  python3-pyatspi at-spi2-core dbus-daemon
  # desktop integration checks, the Debian package and its policy check, the manual page
  desktop-file-utils appstream dpkg-dev fakeroot file lintian man-db
  # the core as a Windows program, run under Wine
  g++-mingw-w64-x86-64-posix wine64
)

packages=("${run_packages[@]}")
if [[ $profile == test ]]; then
  packages+=("${test_packages[@]}")
fi
packages+=("$@")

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
"${as_root[@]}" apt-get install -y -qq -o DPkg::Lock::Timeout=600 --no-install-recommends "${missing[@]}"
