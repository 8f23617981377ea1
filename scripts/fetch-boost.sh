#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Prints the include directory of Boost headers of 1.81 or later for the core's extended-precision
# arithmetic (Boost.Multiprecision, header-only): the system's (/usr/include) when they are that
# new, as Debian 13's libboost-dev 1.83 is, which scripts/deps.sh installs where apt offers it.
# Elsewhere (Debian 12, whose Boost is 1.74) it puts Boost 1.81's headers (Debian's
# libboost1.81-dev) below .deps/ in this checkout: the package is downloaded and unpacked, never
# installed, as it conflicts with the default libboost1.74-dev, and a contributor's own Boost
# stays as it is. apt verifies the download against the signed package index. Nothing is
# downloaded when the headers are already there.
#
#   scripts/fetch-boost.sh            prints e.g. /usr/include or
#                                     /path/to/checkout/.deps/boost-1.81.0/include
set -euo pipefail
cd "$(dirname "$0")/.."

version=1.81.0
package=libboost1.81-dev
dest=$PWD/.deps/boost-$version
include=$dest/include

# BOOST_VERSION is major * 100000 + minor * 100 + patch.
system_version=$(sed -n 's/^#define BOOST_VERSION \([0-9][0-9]*\).*/\1/p' \
  /usr/include/boost/version.hpp 2>/dev/null || true)
if [[ -n $system_version ]] && ((system_version >= 108100)); then
  echo /usr/include
  exit 0
fi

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
      echo "fetch-boost: cannot download $package; as root, run: apt-get update" \
        "(or install libboost-dev where its version is 1.81 or later)" >&2
      exit 1
    }
    as_root=(sudo)
  fi
  "${as_root[@]}" apt-get update -qq >&2
  download || {
    echo "fetch-boost: no Boost 1.81 or later on this system and no $package to download;" \
      "install libboost-dev where its version is 1.81 or later (scripts/deps.sh does)" >&2
    exit 1
  }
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
