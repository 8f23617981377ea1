#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the core and its GoogleTest suites as 64-bit Windows programs with MinGW-w64 (toolchain
# cmake/mingw-w64-x86_64.cmake, build/windows, GoogleTest from Debian's /usr/src/googletest) and
# runs them under Wine through ctest. The exactness tests are left out: GMP exists only for the
# host. Wine gets a private prefix and home directory in the build directory, created for this
# run and removed afterwards, no display and no debug channels. The programs are linked statically, so they need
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

cmake -S . -B "$build" -G Ninja --toolchain cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_COMPILE_WARNING_AS_ERROR="$(warnings_as_errors)" \
  -DAUTO_BUILD_APP=OFF -DAUTO_BUILD_BENCH=OFF -DAUTO_EXACT_TESTS=OFF \
  -DAUTO_GTEST_SOURCE_DIR=/usr/src/googletest -DAUTO_WINE="$wine"
cmake --build "$build" --parallel "$(nproc)"

# Wine writes only below $wineroot: its prefix and, as the home directory, what it would put in
# the user's (folders, menu entries, file associations; the menu builder is off as well).
wineroot=$build/wine
export WINEPREFIX=$wineroot/prefix
export HOME=$wineroot/home
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME
export WINEDEBUG=-all
export WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d' # no Mono, Gecko or menu entries
export DISPLAY=
rm -rf "$wineroot"
mkdir -p "$WINEPREFIX" "$HOME"
cleanup() {
  # Ends this prefix's wineserver and the Wine processes it serves, nothing else.
  "$wineserver" -k 2>/dev/null || true
  "$wineserver" -w 2>/dev/null || true
  rm -rf "$wineroot"
}
trap cleanup EXIT

# One persistent wineserver for the boot and every test; creating the prefix takes 5 to 10 s.
"$wineserver" -p
if ! "$wine" wineboot --init >"$build/wineboot.log" 2>&1; then
  cat "$build/wineboot.log" >&2
  echo "windows-check: wineboot failed" >&2
  exit 1
fi

ctest --test-dir "$build" --output-on-failure --no-tests=error --parallel "$(nproc)"
