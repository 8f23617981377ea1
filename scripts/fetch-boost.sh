#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Puts Boost 1.81's headers (Debian's libboost1.81-dev) below .deps/ in this checkout, for the
# core's extended-precision arithmetic (Boost.Multiprecision, header-only), and prints the include
# directory. The package is downloaded and unpacked, never installed: Debian 12's libboost1.81-dev
# conflicts with the default libboost1.74-dev, and a contributor's own Boost stays as it is.
# apt verifies the download against the signed package index. Nothing happens when the headers
# are already there.
#
#   scripts/fetch-boost.sh            prints e.g. /path/to/checkout/.deps/boost-1.81.0/include
set -euo pipefail
cd "$(dirname "$0")/.."

version=1.81.0
package=libboost1.81-dev
dest=$PWD/.deps/boost-$version
include=$dest/include

if [[ -f $include/boost/version.hpp && -f $dest/.complete ]]; then
  echo "$include"
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sandbox=()
if [[ $(id -u) -eq 0 ]]; then
  sandbox=(-o APT::Sandbox::User=root) # the private directory is root's alone
fi

download() {
  (cd "$work" && apt-get download -q "${sandbox[@]}" "$package" >&2)
}
if ! download; then
  # A machine whose package lists are stale or empty: refresh them once, as root or via sudo.
  as_root=()
  if [[ $(id -u) -ne 0 ]]; then
    command -v sudo >/dev/null || {
      echo "fetch-boost: cannot download $package; as root, run: apt-get update" >&2
      exit 1
    }
    as_root=(sudo)
  fi
  "${as_root[@]}" apt-get update -qq >&2
  download
fi

deb=$(find "$work" -maxdepth 1 -name "${package}_*.deb" -print -quit)
[[ -n $deb ]] || { echo "fetch-boost: no $package downloaded" >&2; exit 1; }
mkdir -p "$work/root"
dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$work/root" ./usr/include/boost
rm -rf "$dest"
mkdir -p "$dest"
mv "$work/root/usr/include" "$include"
touch "$dest/.complete"
echo "$include"
