#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package and holds it to Debian policy with lintian; then, in a throwaway copy
# of this machine's root (scripts/throwaway-root.sh), installs it, checks the desktop entry,
# icons, metadata and manual pages are where desktops and man look for them, starts the
# installed /usr/bin/Auto on a private X display, removes it and checks nothing stays
# (scripts/package-in-throwaway-root.sh). This machine's packages, a copy of auto installed
# here included, stay as they are. Needs root or sudo for the throwaway root; run
# scripts/deps.sh first.
#
#   scripts/package-check.sh [build-dir]     (default: build/package)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
start=$SECONDS

package=auto
build=$(realpath -m "${1:-$root/build/package}")

for tool in dpkg-shlibdeps fakeroot file cpack lintian man Xvfb xdotool unshare; do
  command -v "$tool" >/dev/null || { echo "package-check: $tool is missing" >&2; exit 1; }
done

echo "== building the package in $build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DAUTO_BUILD_TESTS=OFF \
  -DAUTO_BUILD_BENCH=OFF >/dev/null
cmake --build "$build"
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB)
deb=$(ls "$build"/${package}_*.deb)
dpkg-deb -I "$deb"

fields=$(dpkg-deb -f "$deb" Depends Recommends)
for need in 'libqt6widgets6' 'fonts-liberation2' 'qt6-translations-l10n'; do
  grep -q "^Depends:.*\b$need\b" <<<"$fields" || { echo "Depends lacks $need" >&2; exit 1; }
done
grep -qx 'Recommends: qt6-wayland' <<<"$fields" || { echo "Recommends is not qt6-wayland" >&2; exit 1; }

echo "== lintian"
if ! scripts/lintian-check.sh "$deb"; then
  echo "package-check: lintian found errors or warnings" >&2
  exit 1
fi

echo "== in a throwaway root: install, check the files, start, remove"
status=0
scripts/throwaway-root.sh --bind-ro "$root" --bind-ro "$build" -- \
  "$root/scripts/package-in-throwaway-root.sh" "$deb" "$build" || status=$?
echo "package-check: $( ((status == 0)) && echo passed || echo FAILED ) in $((SECONDS - start)) s"
exit "$status"

