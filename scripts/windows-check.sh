#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds Auto for 64-bit Windows and tests it under Wine:
#
#   - Qt for Windows from Debian's qt6-base source (scripts/qt-mingw.sh; built once, then cached);
#   - the core, the window library, Auto.exe, its installer Auto-<version>-setup.exe and
#     Auto-<version>-win64.zip with MinGW-w64 (toolchain cmake/mingw-w64-x86_64.cmake, loaded by
#     that Qt's qt.toolchain.cmake; build/windows, GoogleTest from Debian's /usr/src/googletest);
#   - through ctest: the core's GoogleTest suites and the window's Qt Test suites as Windows
#     programs under Wine, the window's on Qt's windows platform under openbox; Auto.exe worked
#     through the scenario the Linux builds run, and the installer installed, started and
#     removed, each in a private session of its own (tests/e2e/wine.py).
#
# The exactness tests are left out: GMP exists only for the host. The Qt Test suites get a Wine
# prefix and home directory in the build directory, created for this run and removed afterwards,
# a private X display (Xvfb) and German regional settings; the locale is compiled into that
# directory, the machine's locales stay as they are. The programs are linked statically: they need
# none of the toolchain's DLLs. AUTO_BUILD_DIR names another build tree. Non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/ci-warnings.sh
source scripts/ci-warnings.sh

build=$(realpath -m "${AUTO_BUILD_DIR:-build/windows}")

wine=$(command -v wine64 || command -v wine || true)
if [[ -z $wine && -x /usr/lib/wine/wine64 ]]; then
  wine=/usr/lib/wine/wine64 # Debian's wine64 without the wine wrapper package
fi
if [[ -z $wine ]]; then
  echo "windows-check: no wine64 found (scripts/deps.sh installs it)" >&2
  exit 1
fi
wineserver=$(dirname "$(readlink -f "$wine")")/wineserver
[[ -x $wineserver ]] || wineserver=$(command -v wineserver)

qt=$(scripts/qt-mingw.sh)
toolchain=$qt/lib/cmake/Qt6/qt.toolchain.cmake
# CMake reads the toolchain only when it first configures a tree (CMakeSystem.cmake keeps it;
# the cache entry follows a new --toolchain, the tree does not): a tree configured against an
# earlier Qt (one of other options) would go on building against that one, or fail once it is
# gone. Such a tree is configured afresh.
if [[ -f $build/CMakeCache.txt ]] &&
  ! grep -qsxF "include(\"$toolchain\")" "$build"/CMakeFiles/*/CMakeSystem.cmake; then
  echo "windows-check: $build was configured against another Qt; configuring it afresh"
  fresh=(--fresh)
else
  fresh=()
fi
# Optimised as the release build (-O2), without its debug information: no debugger reads it
# under Wine here, the shipped Auto.exe is stripped of it, and linking the static programs with
# it takes a quarter longer.
cmake "${fresh[@]}" -S . -B "$build" -G Ninja --toolchain "$toolchain" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" \
  -DCMAKE_COMPILE_WARNING_AS_ERROR="$(warnings_as_errors)" \
  -DAUTO_BUILD_BENCH=OFF -DAUTO_EXACT_TESTS=OFF \
  -DAUTO_GTEST_SOURCE_DIR=/usr/src/googletest -DAUTO_WINE="$wine"
cmake --build "$build" --parallel "$(nproc)"
for made in Auto.exe "Auto-"*-setup.exe "Auto-"*-win64.zip; do
  ls "$build"/$made >/dev/null
done
printf 'windows-check: %s\n' "$(cd "$build" && du -h Auto.exe Auto-*-setup.exe Auto-*-win64.zip |
  tr '\t' ' ' | paste -sd ',' | sed 's/,/, /g')"

# Wine writes only below $wineroot: its prefix and, as the home directory, what it would put in
# the user's (folders, menu entries, file associations; the menu builder is off as well).
wineroot=$build/wine
export WINEPREFIX=$wineroot/prefix
export HOME=$wineroot/home
export TMPDIR=$wineroot/tmp # Debian's Wine makes its server's directory there
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME
export WINEDEBUG=-all
export WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d' # no Mono, Gecko or menu entries
rm -rf "$wineroot"
mkdir -p "$WINEPREFIX" "$HOME" "$TMPDIR" "$wineroot/locale"
xvfb_pid= openbox_pid=
cleanup() {
  # Ends this prefix's wineserver and the Wine processes it serves, then the display.
  "$wineserver" -k 2>/dev/null || true
  "$wineserver" -w 2>/dev/null || true
  if [[ -n $openbox_pid ]]; then
    kill "$openbox_pid" 2>/dev/null || true
    wait "$openbox_pid" 2>/dev/null || true
  fi
  if [[ -n $xvfb_pid ]]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$wineroot"
}
trap cleanup EXIT

# German regional settings, as a German Windows has them: Wine takes them from the locale.
localedef -i de_DE -f UTF-8 "$wineroot/locale/de_DE.UTF-8"
export LOCPATH=$wineroot/locale LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8

# A display of the run's own for the window's tests, on a number Xvfb picks itself; without key
# repeat, so that a key held on a busy machine is not typed twice.
exec 8< <(Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp -r 2>/dev/null)
xvfb_pid=$!
read -r -t 30 display <&8 || {
  echo "windows-check: Xvfb did not start" >&2
  exit 1
}
export DISPLAY=:$display
# With a window manager, as a desktop has one: without it Wine activates no dialog, and the
# window's tests wait for the activation before they answer a dialog.
openbox --sm-disable >/dev/null 2>&1 &
openbox_pid=$!

# One persistent wineserver for the boot and every test; creating the prefix takes 5 to 10 s.
"$wineserver" -p
if ! "$wine" wineboot --init >"$build/wineboot.log" 2>&1; then
  cat "$build/wineboot.log" >&2
  echo "windows-check: wineboot failed" >&2
  exit 1
fi

ctest --test-dir "$build" --output-on-failure --no-tests=error --parallel "$(nproc)"
