#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages the chosen profiles need (usage below). apt-get satisfy takes them
# as dependencies and installs only what is missing: "a|b" is the first of these apt can install,
# unless one is there already, so a package renamed by a later release is given with its
# successor and what apt offers decides, never a release number; "name:arch" is one for that
# architecture. The lists hold the names of Debian 12 and 13 alike.
# shellcheck disable=SC2034 # the groups are read by name, through the list of groups
set -euo pipefail

# The groups, in the order apt is asked for them; a profile is a set of groups.
build=(cmake ninja-build g++ pkgconf libfast-float-dev)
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
# what cpack needs to build the package alone: dpkg-shlibdeps for its dependencies, file for what
# to strip
deb=(dpkg-dev file)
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
# the page's local web server (./run.sh --web)
serve=(python3)
# in the Debian 13 root of the browser build (scripts/debian13-root.sh --web): Debian 13's
# emscripten, Qt 6.8's source unpacked there (dpkg-dev, xz-utils) and built for WebAssembly with
# its own Qt's tools, the font and German texts the page carries, and the page and the core's
# tests run in headless Chromium through its WebDriver and under Node.js, in German (locales)
browser=(emscripten nodejs dpkg-dev xz-utils fonts-liberation2 qt6-translations-l10n chromium
  chromium-driver python3-selenium locales)
groups=(build window runtime core_tests suite gtest_sources x11 wayland desktops vnc syscalls atspi
  orca packaging deb mingw windows cross fuzzers debian13 serve browser)

# What each profile needs; "boost": it builds the core, so Boost 1.81 or later (see below).
declare -A profiles=(
  [run]="boost build window runtime"
  # the program's package for a user, as README's Install section builds it
  [deb]="boost build window runtime deb"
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
  # the page is built and tested in a Debian 13 root, and served from here
  [web]="debian13 serve"
  # what goes into that root: Boost comes from Debian 13 itself
  [web-root]="build window gtest_sources browser"
)
stages=(quick release sanitizers windows cross fuzz package debian13 web)

usage() {
  cat <<'EOF'
Usage: scripts/deps.sh [--run | --package | --stage NAME ... | --test] [--list] [package ...]

Installs the Debian packages the chosen profiles need and nothing that is already there, with
apt-get as root or through sudo; without either, it says what is missing, prints the line to
run as root and fails.

  --run         what building and starting the program needs (./run.sh, cmake --install)
  --package     --run's, and what building its Debian package with cpack needs
  --stage NAME  what one stage of ./test.sh needs (quick release sanitizers windows cross fuzz
                package debian13 web), "core": what the core's tests alone need, "qt-mingw":
                what building Qt for Windows needs, or "web-root": what the browser build's
                Debian 13 root holds; repeated, the union, as ./test.sh asks
  --test        every stage's profile together (the default)
  --list        print the chosen profiles' packages, one a line, and install nothing
  -h, --help    print this and install nothing
  package ...   further packages, as apt-get satisfy takes them (e.g. x11vnc, libfoo1:i386)
EOF
}

# Everything is read before anything is asked of apt: a mistyped option installs nothing.
chosen=()
extra=()
list=false
while (($# > 0)); do
  case $1 in
    --run) chosen+=(run) ;;
    --package) chosen+=(deb) ;;
    --test) chosen+=("${stages[@]}") ;;
    --stage)
      if [[ -z ${2:-} || -z ${profiles[$2]:-} ]]; then
        echo "deps.sh: --stage takes one of: ${stages[*]} core qt-mingw web-root" >&2
        exit 2
      fi
      chosen+=("$2")
      shift
      ;;
    --list) list=true ;;
    -h | --help) usage; exit 0 ;;
    -*) echo "deps.sh: unknown option $1" >&2; usage >&2; exit 2 ;;
    *) extra+=("$1") ;;
  esac
  shift
done
if ((${#chosen[@]} == 0)); then
  chosen=("${stages[@]}")
fi

# The chosen profiles' packages: their groups in the order above, each package once.
declare -A wanted_group=() listed=()
for profile in "${chosen[@]}"; do
  for group in ${profiles[$profile]}; do
    wanted_group[$group]=1
  done
done
packages=()
for group in "${groups[@]}"; do
  [[ -n ${wanted_group[$group]:-} ]] || continue
  declare -n members=$group
  for p in "${members[@]}"; do
    [[ -n ${listed[$p]:-} ]] || packages+=("$p")
    listed[$p]=1
  done
  unset -n members
done
packages+=("${extra[@]}")

if $list; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi
if ! command -v apt-get >/dev/null; then
  echo "deps.sh: no apt-get, so not a Debian-like system; install the equivalents of these" \
    "Debian packages yourself: ${packages[*]}" >&2
  exit 1
fi

# The core's arithmetic needs Boost 1.81 or later (header-only): the release's own libboost-dev
# where apt can install that (Debian 13: 1.83), else scripts/fetch-boost.sh unpacks 1.81's
# headers below .deps/ (Debian 12, whose 1.74 is the only libboost-dev it can install beside).
boost='libboost-dev (>= 1.81)'
wants_boost=false
[[ -z ${wanted_group[boost]:-} ]] || wants_boost=true

# Sets wanted, what apt is asked to satisfy; missing, what it would install for that; settled,
# whether nothing is missing and its package lists as they are satisfy all.
decide() {
  wanted=("${packages[@]}")
  boost_from_apt=false
  if $wants_boost && apt-get satisfy -s "$boost" >/dev/null 2>&1; then
    wanted+=("$boost")
    boost_from_apt=true
  fi
  settled=true
  # Without recommendations, as they are installed: else the list would name packages that
  # never come.
  plan=$(LC_ALL=C apt-get satisfy -s --no-install-recommends "${wanted[@]}" 2>&1) || settled=false
  mapfile -t missing < <(sed -n 's/^Inst \([^ ]*\).*/\1/p' <<<"$plan")
  ((${#missing[@]} == 0)) || settled=false
}

decide
# Package lists that are empty or stale may lack a package or the version of one: they are
# refreshed before anything is installed, and the choice is made again. Where all is there they
# are left alone, unless they know no libboost-dev at all and so cannot tell its version.
needs_update=true
if $settled && { ! $wants_boost || $boost_from_apt || apt-cache show libboost-dev &>/dev/null; }; then
  needs_update=false
fi

as_root=()
if $needs_update && [[ $(id -u) -ne 0 ]]; then
  if command -v sudo >/dev/null; then
    as_root=(sudo)
  elif ! $settled; then
    # What apt would install, or where it cannot, why.
    { echo "deps.sh: installing needs root; missing:" "${missing[@]}"
      grep -E 'Depends:|^E:' <<<"$plan" || true; } >&2
    echo "deps.sh: as root, run:" >&2
    printf 'apt-get update && apt-get satisfy --no-install-recommends'
    printf " '%s'" "${wanted[@]}"
    echo
    exit 1
  else
    needs_update=false # only Boost's version is unknown: fetch-boost.sh says so if it falls short
  fi
fi
if $needs_update; then
  # Through env, as sudo does not pass the caller's environment on.
  apt=("${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600)
  "${apt[@]}" update -qq
  decide
  if ! $settled; then
    echo "Installing: ${missing[*]}"
    "${apt[@]}" satisfy -y -qq --no-install-recommends "${wanted[@]}"
  fi
fi

# 1.81's headers are never installed: Debian 12 cannot install them beside its Boost 1.74.
if $wants_boost && ! $boost_from_apt; then
  "$(dirname "$0")/fetch-boost.sh" >/dev/null
fi
