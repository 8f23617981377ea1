#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package, installs it on this machine, starts the installed /usr/bin/Auto on a
# private X display and checks its window, checks the desktop entry, icons and metadata are where
# desktops look for them, and removes the package again, also when a step fails.
# Needs root (or sudo) for dpkg/apt-get; run scripts/deps.sh first.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
start=$SECONDS

app_id=io.github.autoprogramm.Auto
package=auto
build=$root/build/package

as_root=()
if [[ $(id -u) -ne 0 ]]; then
  as_root=(sudo)
fi
for tool in dpkg-shlibdeps fakeroot file cpack Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "package-check: $tool is missing" >&2; exit 1; }
done

if dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null | grep -qx installed; then
  echo "package-check: '$package' is already installed here; remove it first" >&2
  exit 1
fi

echo "== building the package"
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

installed=0
staged=$(mktemp -d)
cleanup() {
  local status=$?
  rm -rf "$staged"
  if ((installed)); then
    echo "== removing the package"
    DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get purge -y -qq "$package" >/dev/null ||
      status=1
    if [[ -e /usr/bin/Auto || -e /usr/share/applications/$app_id.desktop ]]; then
      echo "package-check: files left behind after removal" >&2
      status=1
    fi
  fi
  echo "package-check: $( ((status == 0)) && echo passed || echo FAILED ) in $((SECONDS - start)) s"
  exit "$status"
}
trap cleanup EXIT

echo "== installing $deb"
installed=1
# From a copy apt's unprivileged download user can read, so apt does not complain about it.
cp "$deb" "$staged/"
chmod -R a+rX "$staged"
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends \
  "$staged/$(basename "$deb")" >/dev/null

echo "== checking the installed files"
share=/usr/share
expect=(
  /usr/bin/Auto
  "$share/applications/$app_id.desktop"
  "$share/metainfo/$app_id.metainfo.xml"
  "$share/icons/hicolor/scalable/apps/$app_id.svg"
  "$share/doc/$package/copyright"
)
for size in 16 24 32 48 64 128 256; do
  expect+=("$share/icons/hicolor/${size}x${size}/apps/$app_id.png")
done
listed=$(dpkg -L "$package")
for path in "${expect[@]}"; do
  grep -qx "$path" <<<"$listed" || { echo "not in the package: $path" >&2; exit 1; }
  [[ -s $path ]] || { echo "not installed: $path" >&2; exit 1; }
done
cmp "$share/applications/$app_id.desktop" "packaging/$app_id.desktop"
cmp "$share/metainfo/$app_id.metainfo.xml" "packaging/$app_id.metainfo.xml"
cmp "$share/icons/hicolor/256x256/apps/$app_id.png" src/app/resources/icons/auto-256.png
desktop-file-validate "$share/applications/$app_id.desktop"
if ldd /usr/bin/Auto | grep 'not found'; then
  exit 1
fi
if file /usr/bin/Auto | grep -q 'not stripped'; then
  echo "the installed program is not stripped" >&2
  exit 1
fi

echo "== starting the installed /usr/bin/Auto"
output=$(/usr/bin/python3 tests/e2e/realwindow.py check /usr/bin/Auto "$build/installed-window.png")
echo "$output"
# The launcher matches the window to its entry by this class.
wm_class=$(sed -n 's/^StartupWMClass=//p' "$share/applications/$app_id.desktop")
grep -q "WM_CLASS .* $wm_class\$" <<<"$output" ||
  { echo "window class differs from StartupWMClass=$wm_class" >&2; exit 1; }
