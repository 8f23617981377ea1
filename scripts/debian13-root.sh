#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes a Debian 13 (trixie) root file system with the packages the test suite needs, as a
# tarball in the cache, and prints its path. The tarball's name carries a digest of what goes
# into it (this script and the package names of scripts/deps.sh), so a second run finds it and
# returns at once; a changed list makes a new one and removes the old.
#
#   scripts/debian13-root.sh          prints e.g. ~/.cache/auto/debian13-1a2b3c4d5e6f.tar.zst
#   scripts/debian13-root.sh --path   prints the path it would use, makes nothing
#   scripts/debian13-root.sh --web [--path]
#                                     the same for the browser build's root (debian13-web-…),
#                                     whose packages are deps.sh's web-root profile
#
# One run makes it at a time: a second caller (./test.sh makes it in the background while the
# stages before debian13 run) waits for the first and then finds it made.
#
# mmdebstrap downloads from Debian's archive (AUTO_DEBIAN_MIRROR, AUTO_DEBIAN_SECURITY_MIRROR)
# and apt checks the archive's signature against trixie's keys alone. They come from this
# machine's debian-archive-keyring (Debian 12's has them since 2023.3+deb12u1); an older one
# has its current version downloaded from Debian 12's archive, which apt verifies, and unpacked
# here, never installed. The root is what Debian 13 installs as "important" (what every Debian
# system has) with the suite's packages, German and English UTF-8 locales generated and German
# the system's language, as the installer leaves a German desktop. This machine's apt sources,
# packages and accounts stay as they are. Needs root (mmdebstrap's root mode) or sudo.
set -euo pipefail
cd "$(dirname "$0")/.."

suite=trixie
mirror=${AUTO_DEBIAN_MIRROR:-http://deb.debian.org/debian}
security_mirror=${AUTO_DEBIAN_SECURITY_MIRROR:-http://deb.debian.org/debian-security}
cache=${XDG_CACHE_HOME:-$HOME/.cache}/auto

# What the release and package stages need, as scripts/deps.sh lists them: the same names on
# Debian 13 (the Windows and cross builds, the fuzzers' clang and the tools that make this root
# are other stages' and stay out); or, with --web, what the browser build needs.
name=debian13
profile=(--stage release --stage package)
if [[ ${1:-} == --web ]]; then
  name=debian13-web
  profile=(--stage web-root)
  shift
fi
mapfile -t packages < <(scripts/deps.sh --list "${profile[@]}")
if ((${#packages[@]} < 10)); then
  echo "debian13-root: cannot read the package lists from scripts/deps.sh" >&2
  exit 1
fi
# Debian 13's own Boost (1.83) has what the core needs; Debian 12 gets 1.81's headers from
# scripts/fetch-boost.sh, whose package Debian 13 no longer has.
packages+=(libboost-dev)

key=$( (cat "$0"; printf '%s\n' "$suite" "$mirror" "$security_mirror" "${packages[@]}") |
  sha256sum | cut -c1-12)
tarball=$cache/$name-$key.tar.zst
if [[ ${1:-} == --path || -f $tarball ]]; then
  echo "$tarball"
  exit 0
fi

mkdir -p "$cache" # as the caller, whose cache it is
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null || {
    echo "debian13-root: making the root needs root (mmdebstrap) or sudo" >&2
    exit 1
  }
  # The caller's cache, not root's.
  exec sudo -- env XDG_CACHE_HOME="${XDG_CACHE_HOME:-$HOME/.cache}" \
    AUTO_DEBIAN_MIRROR="$mirror" AUTO_DEBIAN_SECURITY_MIRROR="$security_mirror" "$(realpath "$0")" \
    $([[ $name == debian13-web ]] && echo --web)
fi
for tool in mmdebstrap zstd unshare gpg; do
  command -v "$tool" >/dev/null || {
    echo "debian13-root: $tool is missing; scripts/deps.sh installs it" >&2
    exit 1
  }
done

exec 9>"$cache/$name.lock"
if [[ -n ${SUDO_UID:-} ]]; then
  chown "$SUDO_UID:${SUDO_GID:-}" "$cache/$name.lock"
fi
flock 9
if [[ -f $tarball ]]; then
  echo "$tarball"
  exit 0
fi
work=$(mktemp -d "$cache/$name-making.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Trixie's three signing keys (archive, security archive, stable release), by fingerprint.
trixie_keys=(04B54C3CDCA79751B16BC6B5225629DF75B188BD 5E04A1E3223A19A20706E20F9904613D4CCE68C6
  41587F7DB8C774BCCF131416762F67A0B2C39DE4)
keyrings=/usr/share/keyrings
if ! compgen -G "$keyrings/debian-archive-trixie-*.gpg" >/dev/null; then
  echo "debian13-root: this machine's debian-archive-keyring lacks Debian 13's keys;" \
    "downloading its current version from Debian 12's archive" >&2
  (cd "$work" && apt-get download -q -o APT::Sandbox::User=root debian-archive-keyring >&2)
  dpkg-deb -x "$work"/debian-archive-keyring_*.deb "$work/keyring-package"
  keyrings=$work/keyring-package/usr/share/keyrings
fi
mkdir "$work/keys"
cp "$keyrings"/debian-archive-trixie-*.gpg "$work/keys/"
found=$(gpg --no-default-keyring --show-keys --with-colons "$work"/keys/*.gpg 2>/dev/null |
  awk -F: '$1 == "pub" { primary = 1 } $1 == "fpr" && primary { print $10; primary = 0 }')
for fingerprint in "${trixie_keys[@]}"; do
  grep -qx "$fingerprint" <<<"$found" || {
    echo "debian13-root: Debian 13's key $fingerprint is not in $keyrings" >&2
    exit 1
  }
done

echo "debian13-root: making Debian 13 with ${#packages[*]} packages and their dependencies" >&2
began=$SECONDS
# In private mount and PID namespaces, so that nothing mmdebstrap mounts or starts in the root
# outlives it, whatever way it ends. The last hooks run fontconfig's trigger once more, after every
# package is configured: here fonts-urw-base35's postinst writes the X fonts' index files
# (fonts.dir, fonts.scale, fonts.alias) into /usr/share/fonts/X11/Type1 only after the trigger
# has cached that directory, which would leave its cache stale; on Debian 12 the trigger comes
# after that postinst.
# shellcheck disable=SC2016 # the hooks' $1 is the root, expanded by mmdebstrap
unshare --mount --propagation private --pid --fork --kill-child -- \
  env TMPDIR="$work" mmdebstrap --mode=root --variant=important --format=directory \
  --keyring="$work/keys" --aptopt='APT::Sandbox::User "root"' --include="${packages[*]}" \
  --customize-hook='sed -i -E "s/^# *((de_DE|en_US)\.UTF-8 UTF-8)/\1/" "$1/etc/locale.gen"' \
  --customize-hook='chroot "$1" locale-gen' \
  --customize-hook='echo LANG=de_DE.UTF-8 >"$1/etc/default/locale"' \
  --customize-hook='chroot "$1" dpkg-trigger --no-await /usr/share/fonts' \
  --customize-hook='chroot "$1" dpkg --triggers-only --pending' \
  "$suite" "$work/root" \
  "deb $mirror $suite main" "deb $mirror $suite-updates main" \
  "deb $security_mirror $suite-security main" >&2
# Packed here rather than by mmdebstrap, whose tarball gives every file changed while it ran the
# time it started (tar --clamp-mtime): each directory the packages were installed into would seem
# older than its last change. fontconfig's caches, made by its trigger, hold the time of the font
# directory each describes, to the nanosecond; they would all be stale in the unpacked root, and
# every program that uses fonts would rebuild and rewrite them. With the times the installation
# left, they are as valid as on an installed system.
tar --create --zstd --file="$work/root.tar.zst" --directory="$work/root" --sort=name \
  --numeric-owner --one-file-system --xattrs --format=pax \
  --pax-option=exthdr.name=%d/PaxHeaders/%f,delete=atime,delete=ctime .
took=$((SECONDS - began))
# The older one of the same kind only: the other kind's name is longer than this pattern.
rm -f "$cache/$name"-????????????.tar.zst
mv "$work/root.tar.zst" "$tarball"
if [[ -n ${SUDO_UID:-} ]]; then
  chown "$SUDO_UID:${SUDO_GID:-}" "$tarball"
fi
unpacked=$(zstd -dc "$tarball" | wc -c)
echo "debian13-root: made in $took s; $((unpacked >> 20)) MiB unpacked," \
  "$(($(stat -c %s "$tarball") >> 20)) MiB as $tarball" >&2
echo "$tarball"
