#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages the chosen profiles need, and nothing that is already there. Runs
# apt-get as root, or through sudo; without either it prints the apt-get line to run as root and
# fails.
#
#   scripts/deps.sh [--run | --test | --stage NAME ...] [--list] [package ...]
#
#   --run         only what building and starting the program needs (./run.sh, cmake --install)
#   --stage NAME  what one stage of ./test.sh needs (quick release sanitizers windows cross fuzz
#                 package debian13), "core": what the core's tests alone need, or "qt-mingw":
#                 what building Qt for Windows needs. Repeated, the union of the stages'
#                 profiles, as ./test.sh asks for the stages it runs.
#   --test        every stage's profile together, the whole set (./test.sh with no stage); the
#                 default
#   --list        print the chosen profiles' packages, one a line, and install nothing
#
# The core's tests alone need no Qt and no desktop: a compiler with CMake and Ninja (the build
# group), GoogleTest and GMP (core_tests) and Boost 1.81 or later (below), to build and run
#   cmake -S . -B build/core -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DAUTO_BUILD_APP=OFF \
#     -DAUTO_BUILD_BENCH=OFF
#   cmake --build build/core && ctest --test-dir build/core -L core
#
# Further packages named as arguments are installed as well (e.g. x11vnc for a headless ./run.sh).
# The lists hold the names of Debian 12 and 13 alike. "a|b" asks for the first of these that apt
# can install, unless one of them is there already: a package renamed by a later release is given
# with its successor, so what apt offers decides, never a release number.
# A package counts as there when it is installed for this machine's architecture (or is one
# for all architectures); the same package installed only for another architecture does not.
# shellcheck disable=SC2034 # the groups are read by name, through the list of groups
set -euo pipefail

# The groups, in the order apt is asked for them; a profile is a set of groups.
build=(cmake ninja-build g++ pkgconf)
window=(qt6-base-dev qt6-base-dev-tools libgl-dev)
# at run time: the metric-compatible font, Qt's own German texts, X11 and Wayland platforms
runtime=('fonts-liberation2|fonts-liberation' qt6-translations-l10n qt6-qpa-plugins qt6-wayland)
# the core's GoogleTest suites and their exact reference
core_tests=(libgtest-dev libgmock-dev libgmp-dev)
# the rest of what configuring the whole tree asks for (the release and asan presets): the
# benchmarks, the window tests' translations tooling, and the validators of the desktop entry,
# the metadata and the manual pages, whose tests are registered then and must not vanish quietly
suite=(libbenchmark-dev qt6-l10n-tools desktop-file-utils appstream man-db)
# GoogleTest's sources, built along by the Windows and cross builds
gtest_sources=(googletest)
# real-window checks and screenshots under X11, bare and with a window manager, each in a private
# session with a D-Bus session bus of its own (dbus-run-session)
x11=(xvfb x11-utils xdotool imagemagick python3-xlib openbox dbus-daemon)
# the same under a headless Wayland compositor
wayland=(sway grim wtype)
# the window in headless GNOME and KDE Plasma sessions (mutter with Xwayland, kwin_wayland with
# the Breeze title bar, drawn by llvmpipe), their input and window D-Bus interfaces, title widths
# by Pango; Qt's GTK theme, which a GNOME desktop installs with Qt and Qt loads there
desktops=(mutter xwayland kwin-wayland kwin-style-breeze libgl1-mesa-dri python3-dbus python3-gi
  gir1.2-pango-1.0 qt6-gtk-platformtheme)
# the headless run.sh and its access check
vnc=(x11vnc)
# the system-call check
syscalls=(strace)
# accessibility tree through AT-SPI on the private session's bus
atspi=(python3-pyatspi at-spi2-core)
# what a screen reader speaks: Orca with speech-dispatcher and eSpeak NG, no sound card needed;
# the German locale's sources, compiled into the test's own directory (localedef)
orca=(orca speech-dispatcher speech-dispatcher-espeak-ng espeak-ng locales)
# the Debian package and its policy check, desktop integration checks, the manual page
packaging=(desktop-file-utils appstream dpkg-dev fakeroot file lintian man-db)
# the cross compiler for Windows and Debian's qt6-base source unpacked and built with it
# (dpkg-dev, scripts/qt-mingw.sh)
mingw=(g++-mingw-w64-x86-64-posix dpkg-dev)
# the program as a Windows program, run under Wine: the program's .ico (icotool), its installer
# (makensis) and the German locale Wine takes its regional settings from, compiled into the
# tests' own directory (localedef)
windows=(wine64 icoutils nsis locales)
# the core on other processors (scripts/cross-check.sh): Debian's cross compilers, their programs
# run under QEMU's user-mode emulation; the window's foreign Qt is downloaded into a private
# sysroot there, never installed
cross=(g++-i686-linux-gnu g++-aarch64-linux-gnu g++-arm-linux-gnueabihf g++-s390x-linux-gnu
  g++-powerpc64le-linux-gnu g++-riscv64-linux-gnu qemu-user-static)
# the fuzzers' compiler and its libFuzzer and sanitizer runtimes
fuzzers=(clang libclang-rt-dev)
# the suite on Debian 13, in a root file system made from Debian's archive, checked against
# trixie's keys and kept as a zstd-compressed tarball (scripts/debian13-root.sh); what goes into
# that root is the release and package profiles (scripts/deps.sh --list)
debian13=(mmdebstrap zstd gpg)
groups=(build window runtime core_tests suite gtest_sources x11 wayland desktops vnc syscalls atspi
  orca packaging mingw windows cross fuzzers debian13)

# What each profile needs; "boost": it builds the core, so Boost 1.81 or later (see below).
declare -A profiles=(
  [run]="boost build window runtime"
  [core]="boost build core_tests"
  # the core's and the window's offscreen tests, in the release preset's tree
  [quick]="boost build window runtime core_tests suite"
  [release]="boost build window runtime core_tests suite x11 wayland desktops vnc syscalls atspi
             orca"
  # the same suite built with the sanitizers of g++, whose runtimes come with it
  [sanitizers]="boost build window runtime core_tests suite x11 wayland desktops vnc syscalls
                atspi orca"
  # Qt's tools and German texts of this machine's Qt, for Qt built for Windows; the window
  # tests and the real program under Wine on a private X display
  [windows]="boost build window runtime gtest_sources x11 mingw windows"
  # Qt for Windows alone (scripts/qt-mingw.sh), which ./test.sh starts building before the rest
  # is installed: the cross compiler, and this machine's Qt for its tools
  [qt-mingw]="build window mingw"
  # the core's suites; the program and its package for arm64 and armhf, held to lintian and
  # worked on a private X display through AT-SPI beside the x86-64 program
  [cross]="boost build window runtime gtest_sources cross packaging x11 atspi"
  [fuzz]="boost build fuzzers"
  # the package built, held to lintian, installed and started on a private X display
  [package]="boost build window runtime packaging x11"
  # nothing is built here: the build and the tests run in the Debian 13 root
  [debian13]="debian13"
)
stages=(quick release sanitizers windows cross fuzz package debian13)

chosen=()
list=false
while (($# > 0)); do
  case $1 in
    --run) chosen+=(run); shift ;;
    --test) chosen+=("${stages[@]}"); shift ;;
    --stage)
      if [[ -z ${2:-} || -z ${profiles[$2]:-} ]]; then
        echo "deps.sh: --stage takes one of: ${stages[*]} core qt-mingw" >&2
        exit 2
      fi
      chosen+=("$2")
      shift 2
      ;;
    --list) list=true; shift ;;
    *) break ;;
  esac
done
if ((${#chosen[@]} == 0)); then
  chosen=("${stages[@]}")
fi

# The chosen profiles' packages: their groups in the order above, each package once.
wants_boost=false
profile_packages=()
declare -A wanted_group=() listed=()
for profile in "${chosen[@]}"; do
  for group in ${profiles[$profile]}; do
    wanted_group[$group]=1
  done
done
[[ -z ${wanted_group[boost]:-} ]] || wants_boost=true
for group in "${groups[@]}"; do
  [[ -n ${wanted_group[$group]:-} ]] || continue
  declare -n members=$group
  for p in "${members[@]}"; do
    if [[ -z ${listed[$p]:-} ]]; then
      listed[$p]=1
      profile_packages+=("$p")
    fi
  done
  unset -n members
done

if $list; then
  printf '%s\n' "${profile_packages[@]}" "$@"
  exit 0
fi

if ! command -v dpkg-query >/dev/null || ! command -v apt-get >/dev/null; then
  echo "deps.sh: this is not a Debian-like system (no dpkg-query or apt-get);" \
    "install the equivalents of these Debian packages yourself:" \
    "${profile_packages[*]} $*" >&2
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
  local wanted=() p alternatives chosen alternative
  if $wants_boost && system_boost_suffices; then
    wanted+=(libboost-dev)
  fi
  wanted+=("${profile_packages[@]}" "${extra_packages[@]}")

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
if ((${#missing[@]} > 0)) || { $wants_boost && ! $boost_known; }; then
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

# Every profile that builds the core: the system's Boost headers when they are 1.81 or later, else
# 1.81's unpacked into this checkout's .deps/ and never installed (Debian 12 cannot install them
# beside its Boost 1.74).
if $wants_boost; then
  "$(dirname "$0")/fetch-boost.sh" >/dev/null
fi
