#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package and holds it to Debian policy with lintian, installs it on this
# machine, starts the installed /usr/bin/Auto on a private X display and checks its window,
# checks the desktop entry, icons, metadata and manual page are where desktops and man look for
# them, and removes the package again, also when a step fails.
# Needs root (or sudo) for dpkg/apt-get; run scripts/deps.sh first.
#
#   scripts/package-check.sh [build-dir]     (default: build/package)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
start=$SECONDS

# Written here on purpose rather than read from the build: a changed id would orphan users'
# launchers and favourites, so the check holds the installed names to the published one.
app_id=io.github.autoprogramm.Auto
package=auto
build=$(realpath -m "${1:-$root/build/package}")

as_root=()
if [[ $(id -u) -ne 0 ]]; then
  as_root=(sudo)
fi
for tool in dpkg-shlibdeps fakeroot file cpack lintian man Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "package-check: $tool is missing" >&2; exit 1; }
done

if dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null | grep -qx installed; then
  echo "package-check: '$package' is already installed here; remove it first" >&2
  exit 1
fi

# Whether dpkg's configuration keeps a path from being unpacked (path-exclude, as slim container
# images set for /usr/share/man and /usr/share/doc). The last matching option wins, and dpkg's
# globs let * match "/" as bash's do; dpkg.cfg.d is read before dpkg.cfg.
dpkg_excludes() {
  local path=$1 excluded=1 option pattern
  while read -r option pattern; do
    # shellcheck disable=SC2053 # the pattern is a glob on purpose
    case $option in
      path-exclude) [[ $path == $pattern ]] && excluded=0 ;;
      path-include) [[ $path == $pattern ]] && excluded=1 ;;
    esac
  done < <(cat /etc/dpkg/dpkg.cfg.d/* /etc/dpkg/dpkg.cfg 2>/dev/null | sed -n 's/^\(path-[a-z]*\)[= ]/\1 /p')
  return "$excluded"
}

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
# Any error or warning fails; the informational tags are shown too. lintian advises against
# running as root, so as root it runs as nobody, on a copy nobody can read.
staged=$(mktemp -d)
chmod 755 "$staged"
cp "$deb" "$staged/"
chmod -R a+rX "$staged"
staged_deb=$staged/$(basename "$deb")
lintian_as=()
if [[ $(id -u) -eq 0 ]]; then
  lintian_as=(runuser -u nobody -- env HOME=/nonexistent TMPDIR=/tmp)
fi
if ! "${lintian_as[@]}" lintian --fail-on error,warning --display-info "$staged_deb"; then
  rm -rf "$staged"
  echo "package-check: lintian found errors or warnings" >&2
  exit 1
fi

installed=0
cleanup() {
  local status=$?
  rm -rf "$staged"
  if ((installed)); then
    echo "== removing the package"
    DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get purge -y -qq "$package" >/dev/null ||
      status=1
    if [[ -e /usr/bin/Auto || -e /usr/share/applications/$app_id.desktop ||
          -e /usr/share/man/man1/Auto.1.gz ]]; then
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
# From the copy apt's unprivileged download user can read, so apt does not complain about it.
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends \
  "$staged_deb" >/dev/null

echo "== checking the installed files"
share=/usr/share
english_page=$share/man/man1/Auto.1.gz
german_page=$share/man/de/man1/Auto.1.gz
expect=(
  /usr/bin/Auto
  "$share/applications/$app_id.desktop"
  "$share/metainfo/$app_id.metainfo.xml"
  "$share/icons/hicolor/scalable/apps/$app_id.svg"
  "$share/doc/$package/copyright"
  "$share/doc/$package/changelog.Debian.gz"
  "$english_page"
  "$german_page"
)
for size in 16 24 32 48 64 128 256; do
  expect+=("$share/icons/hicolor/${size}x${size}/apps/$app_id.png")
done
listed=$(dpkg -L "$package")
for path in "${expect[@]}"; do
  grep -qx "$path" <<<"$listed" || { echo "not in the package: $path" >&2; exit 1; }
  if dpkg_excludes "$path"; then
    echo "not unpacked here, dpkg's configuration excludes it: $path"
    continue
  fi
  [[ -s $path ]] || { echo "not installed: $path" >&2; exit 1; }
done
cmp "$share/applications/$app_id.desktop" "$build/packaging/$app_id.desktop"
cmp "$share/metainfo/$app_id.metainfo.xml" "$build/packaging/$app_id.metainfo.xml"
cmp "$share/icons/hicolor/256x256/apps/$app_id.png" src/app/resources/icons/auto-256.png
desktop-file-validate "$share/applications/$app_id.desktop"
if ldd /usr/bin/Auto | grep 'not found'; then
  exit 1
fi
if file /usr/bin/Auto | grep -q 'not stripped'; then
  echo "the installed program is not stripped" >&2
  exit 1
fi

echo "== the manual page"
# man as a user with no settings of their own runs it. It complains about a LANG whose locale is
# not installed; the page's language is chosen with -L.
man() {
  env -u MANPATH -u MANOPT LC_ALL=C.UTF-8 MANWIDTH=80 MANPAGER=cat man "$@"
}
if dpkg_excludes "$english_page" || dpkg_excludes "$german_page"; then
  # Then `man Auto` cannot work on this machine whatever the package holds: read the pages
  # from the package instead.
  echo "dpkg's configuration here leaves manual pages out; rendering the ones in the package"
  dpkg-deb -x "$deb" "$staged/tree"
  english=$(man -l "$staged/tree$english_page")
  german=$(man -l "$staged/tree$german_page")
else
  found=$(man -w Auto)
  [[ $found == "$english_page" ]] || { echo "man -w Auto finds '$found'" >&2; exit 1; }
  found=$(man -L de -w Auto)
  [[ $found == "$german_page" ]] || { echo "man -L de -w Auto finds '$found'" >&2; exit 1; }
  english=$(man Auto)
  german=$(man -L de Auto)
fi
grep -q 'Auto - drive, refuel and inspect a car' <<<"$english" ||
  { echo "the English manual page does not render" >&2; exit 1; }
grep -q 'Auto - ein Auto zum Fahren, Tanken und Inspizieren' <<<"$german" ||
  { echo "the German manual page does not render" >&2; exit 1; }
echo "man Auto: $(wc -l <<<"$english") lines; man -L de Auto: $(wc -l <<<"$german") lines"

echo "== starting the installed /usr/bin/Auto"
output=$(/usr/bin/python3 tests/e2e/realwindow.py check /usr/bin/Auto "$build/installed-window.png")
echo "$output"
# The launcher matches the window to its entry by this class.
wm_class=$(sed -n 's/^StartupWMClass=//p' "$share/applications/$app_id.desktop")
grep -q "WM_CLASS .* $wm_class\$" <<<"$output" ||
  { echo "window class differs from StartupWMClass=$wm_class" >&2; exit 1; }
