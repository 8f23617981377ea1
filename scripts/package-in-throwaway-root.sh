#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The package check's part inside the throwaway root that scripts/package-check.sh makes with
# scripts/throwaway-root.sh: installs the package there, checks the installed files, the manual
# pages and the started program, removes it and checks nothing stays. It refuses to run anywhere
# else, as it installs and removes packages.
#
#   scripts/package-in-throwaway-root.sh DEB BUILD-DIR
set -euo pipefail

cd "$(dirname "$0")/.."
if ! scripts/throwaway-root.sh --inside; then
  echo "package-in-throwaway-root: runs only in a root made by scripts/throwaway-root.sh" >&2
  exit 1
fi
deb=$1
build=$2
# Written here on purpose rather than read from the build: a changed id would orphan users'
# launchers and favourites, so the check holds the installed names to the published one.
app_id=io.github.autoprogramm.Auto
package=auto
export DEBIAN_FRONTEND=noninteractive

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

# This root is a copy of the machine it runs on: a copy of the package installed there (a user's
# own, of any version) is removed here first, so the check installs into a root without it.
if dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null | grep -qx installed; then
  echo "== removing the machine's $package $(dpkg-query -W -f='${Version}' "$package")" \
    "in this throwaway root only"
  apt-get purge -y -qq "$package" >/dev/null
fi

# A copy apt's unprivileged download user can read, so apt does not complain about it.
staged=$(mktemp -d)
chmod 755 "$staged"
cp "$deb" "$staged/"
chmod a+r "$staged"/*.deb
staged_deb=$staged/$(basename "$deb")

echo "== installing $(basename "$deb")"
apt-get install -y -qq --no-install-recommends "$staged_deb" >/dev/null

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
# man as a user with no settings of their own runs it; the page's language is chosen with -L.
man() {
  env LC_ALL=C.UTF-8 MANWIDTH=80 MANPAGER=cat man "$@"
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
output=$(/usr/bin/python3 tests/e2e/realwindow.py check /usr/bin/Auto "$staged/installed-window.png")
echo "$output"
# The launcher matches the window to its entry by this class.
wm_class=$(sed -n 's/^StartupWMClass=//p' "$share/applications/$app_id.desktop")
grep -q "WM_CLASS .* $wm_class\$" <<<"$output" ||
  { echo "window class differs from StartupWMClass=$wm_class" >&2; exit 1; }

echo "== removing the package"
apt-get purge -y -qq "$package" >/dev/null
for path in "${expect[@]}"; do
  if [[ -e $path ]]; then
    echo "left behind after removal: $path" >&2
    exit 1
  fi
done
