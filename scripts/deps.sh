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
# The lists hold the names of Debian 12 and 13 alike. "a|b" asks for the first of these that apt
# can install, unless one of them is there already: a package renamed by a later release is given
# with its successor, so what apt offers decides, never a release number.
# A package counts as there when it is installed for this machine's architecture (or is one
# for all architectures); the same package installed only for another architecture does not.
set -euo pipefail

profile="test"
case ${1:-} in
  --run) profile=run; shift ;;
  --test) profile="test"; shift ;;
esac

run_packages=(
  # build
  cmake ninja-build g++ pkgconf
  # window
  qt6-base-dev qt6-base-dev-tools libgl-dev
  # at run time: the metric-compatible font, Qt's own German texts, X11 and Wayland platforms
  'fonts-liberation2|fonts-liberation' qt6-translations-l10n qt6-qpa-plugins qt6-wayland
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

if ! command -v dpkg-query >/dev/null || ! command -v apt-get >/dev/null; then
  echo "deps.sh: this is not a Debian-like system (no dpkg-query or apt-get);" \
    "install the equivalents of these Debian packages yourself:" \
    "${run_packages[*]} ${test_packages[*]} $*" >&2
  exit 1
fi

# The version apt would install, empty when it has none (unknown name, or no package lists yet).
candidate() {
  local version
  version=$(LC_ALL=C apt-cache policy -- "$1" 2>/dev/null | sed -n 's/^ *Candidate: *//p')
  [[ $version == "(none)" ]] || echo "$version"
}

# The core's arithmetic needs Boost 1.81 or later (header-only). Where the release's own Boost
# package is that new (Debian 13: 1.83) it is installed; where it is older (Debian 12: 1.74),
# scripts/fetch-boost.sh unpacks 1.81's headers below .deps/ instead, as 1.81's package there
# conflicts with the default one. Succeeds when the system's package will do; boost_known tells
# whether apt knew a version at all.
boost_known=false
system_boost_suffices() {
  local version
  version=$(candidate libboost-dev)
  boost_known=false
  [[ -n $version ]] || return 1
  boost_known=true
  # [epoch:]major.minor...; compared as numbers, so 1.9 is older than 1.81.
  [[ $version =~ ^([0-9]+:)?([0-9]+)\.([0-9]+) ]] || return 1
  ((BASH_REMATCH[2] > 1 || (BASH_REMATCH[2] == 1 && BASH_REMATCH[3] >= 81)))
}

native=$(dpkg --print-architecture)
# Fills packages and missing from the lists and what apt offers now.
resolve() {
  local wanted=("${run_packages[@]}") p alternatives chosen alternative
  if system_boost_suffices; then
    wanted+=(libboost-dev)
  fi
  if [[ $profile == test ]]; then
    wanted+=("${test_packages[@]}")
  fi
  wanted+=("${extra_packages[@]}")

  # One line per installed instance of each package: on a machine with several architectures a
  # package can be there for some of them. An unqualified name is wanted for this machine's
  # architecture, or as a package for all; a name with ":arch" for that architecture.
  local names=()
  for p in "${wanted[@]}"; do
    IFS='|' read -ra alternatives <<<"$p"
    names+=("${alternatives[@]%%:*}")
  done
  declare -A present=()
  local name arch status
  while read -r name arch status; do
    if [[ $status == installed ]]; then present[$name:$arch]=1; fi
  done < <(dpkg-query -W -f='${Package} ${Architecture} ${db:Status-Status}\n' "${names[@]}" \
    2>/dev/null || true)
  there() {
    if [[ $1 == *:* ]]; then
      [[ -n ${present[$1]:-} ]]
    else
      [[ -n ${present[$1:$native]:-} || -n ${present[$1:all]:-} ]]
    fi
  }

  packages=()
  missing=()
  for p in "${wanted[@]}"; do
    IFS='|' read -ra alternatives <<<"$p"
    chosen=''
    for alternative in "${alternatives[@]}"; do
      if there "$alternative"; then chosen=$alternative; break; fi
    done
    packages+=("${chosen:-${alternatives[0]}}")
    [[ -z $chosen ]] || continue
    # None there: the first apt has a version of; with none, the first, and apt-get says why.
    chosen=${alternatives[0]}
    for alternative in "${alternatives[@]}"; do
      if [[ -n $(candidate "${alternative%%:*}") ]]; then chosen=$alternative; break; fi
    done
    if [[ $chosen == *:* ]]; then
      missing+=("$chosen")
    else
      missing+=("$chosen:$native") # apt takes this for a package for all architectures too
    fi
  done
}

extra_packages=("$@")
resolve
# Package lists that are empty or stale do not tell the Boost version (or the name a release
# uses); they are refreshed before installing, and the choice is made again.
needs_update=false
if ((${#missing[@]} > 0)) || ! $boost_known; then
  needs_update=true
fi

as_root=()
if $needs_update && [[ $(id -u) -ne 0 ]]; then
  if command -v sudo >/dev/null; then
    as_root=(sudo)
  elif ((${#missing[@]} > 0)); then
    echo "deps.sh: these packages are missing, and installing them needs root; as root, run:" >&2
    echo "apt-get install --no-install-recommends ${missing[*]}"
    exit 1
  else
    needs_update=false # nothing missing; fetch-boost.sh below says so if Boost falls short
  fi
fi
if $needs_update; then
  # Through env, as sudo does not pass the caller's environment on.
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  resolve
  if ((${#missing[@]} > 0)); then
    echo "Installing: ${missing[*]}"
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
      -o DPkg::Lock::Timeout=600 --no-install-recommends "${missing[@]}"
  fi
fi

# Both profiles: the system's Boost headers when they are 1.81 or later, else 1.81's unpacked into
# this checkout's .deps/ and never installed (Debian 12 cannot install them beside its Boost 1.74).
"$(dirname "$0")/fetch-boost.sh" >/dev/null
