#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages a profile needs, and nothing that is already there. Runs apt-get as
# root, or through sudo; without either it prints the apt-get line to run as root and fails.
#
#   scripts/deps.sh [--run|--test] [package ...]
#
#   --run   only what building and starting the program needs (./run.sh, the Install section)
#   --test  everything the whole test suite needs (./test.sh); the default
#
# Further packages named as arguments are installed as well (e.g. x11vnc for a headless ./run.sh).
# A package counts as there when it is installed for this machine's architecture (or is one
# for all architectures); the same package installed only for another architecture does not.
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
  # with the Breeze title bar, drawn by llvmpipe), their input and window D-Bus interfaces,
  # title widths by Pango
  mutter xwayland kwin-wayland kwin-style-breeze libgl1-mesa-dri python3-dbus python3-gi
  gir1.2-pango-1.0
  # the headless run.sh and its access check
  x11vnc
  # sanitizers' and fuzzers' compiler, the system-call check
  clang libclang-rt-dev strace
  # accessibility tree through AT-SPI on a private D-Bus session
  python3-pyatspi at-spi2-core dbus-daemon
  # what a screen reader speaks: Orca with speech-dispatcher and eSpeak NG, no sound card needed;
  # the German locale's sources, compiled into the test's own directory (localedef)
  orca speech-dispatcher speech-dispatcher-espeak-ng espeak-ng locales
  # desktop integration checks, the Debian package and its policy check, the manual page
  desktop-file-utils appstream dpkg-dev fakeroot file lintian man-db
  # the core as a Windows program, run under Wine
  g++-mingw-w64-x86-64-posix wine64
  # the core on other processors (scripts/cross-check.sh): Debian's cross compilers, their
  # programs run under QEMU's user-mode emulation; the window's foreign Qt is downloaded into a
  # private sysroot there, never installed
  g++-i686-linux-gnu g++-aarch64-linux-gnu g++-arm-linux-gnueabihf g++-s390x-linux-gnu
  g++-powerpc64le-linux-gnu g++-riscv64-linux-gnu qemu-user-static
  # the suite on Debian 13, in a root file system made from Debian's archive and kept as a
  # zstd-compressed tarball (scripts/debian13-root.sh)
  mmdebstrap zstd
)

packages=("${run_packages[@]}")
if [[ $profile == test ]]; then
  packages+=("${test_packages[@]}")
fi
packages+=("$@")

if ! command -v dpkg-query >/dev/null || ! command -v apt-get >/dev/null; then
  echo "deps.sh: this is not a Debian-like system (no dpkg-query or apt-get);" \
    "install the equivalents of these Debian packages yourself: ${packages[*]}" >&2
  exit 1
fi

# One line per installed instance of each package: on a machine with several architectures a
# package can be there for some of them. An unqualified name is wanted for this machine's
# architecture, or as a package for all; a name with ":arch" for that architecture.
native=$(dpkg --print-architecture)
declare -A present=()
names=("${packages[@]%%:*}")
while read -r name arch status; do
  if [[ $status == installed ]]; then present[$name:$arch]=1; fi
done < <(dpkg-query -W -f='${Package} ${Architecture} ${db:Status-Status}\n' "${names[@]}" \
  2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
  if [[ $p == *:* ]]; then
    [[ -n ${present[$p]:-} ]] || missing+=("$p")
  elif [[ -z ${present[$p:$native]:-} && -z ${present[$p:all]:-} ]]; then
    missing+=("$p:$native") # apt takes this for a package for all architectures too
  fi
done

if ((${#missing[@]} > 0)); then
  as_root=()
  if [[ $(id -u) -ne 0 ]]; then
    if ! command -v sudo >/dev/null; then
      echo "deps.sh: these packages are missing, and installing them needs root; as root, run:" >&2
      echo "apt-get install --no-install-recommends ${missing[*]}"
      exit 1
    fi
    as_root=(sudo)
  fi
  echo "Installing: ${missing[*]}"
  # Through env, as sudo does not pass the caller's environment on.
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
    -o DPkg::Lock::Timeout=600 --no-install-recommends "${missing[@]}"
fi

# Both profiles: Boost 1.81's headers for the core's arithmetic, unpacked into this checkout's
# .deps/ and never installed (Debian 12 cannot install them beside its default Boost 1.74).
"$(dirname "$0")/fetch-boost.sh" >/dev/null
