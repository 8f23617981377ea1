#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Holds README's Install section to its word: its shell blocks, read from README.md, run as they
# stand by a user who may use sudo, in a clean clone of this checkout, on a Debian 12 or 13 that
# has nothing installed but sudo. Then the installed program must be there and start, and after
# the removal the README gives, be gone. Each release and route runs in a throwaway root of its
# own (scripts/throwaway-root.sh --image) from a minimal root file system that mmdebstrap makes
# once from Debian's archive and keeps in the cache. This machine's packages and accounts stay
# as they are. Needs root or sudo, mmdebstrap, zstd and the network.
#
#   scripts/readme-install-check.sh [debian12 | debian13]... [package | source]...
#                                   (default: both releases, both routes)
#
# The section holds four shell blocks, in this order: the package's install and its removal,
# then the install from source and its removal.
set -euo pipefail

user=reader
home=/home/$user

if [[ ${1:-} == --in-root ]]; then
  # Inside the throwaway root, as its root: DIR holds the clone and this machine's resolver.
  route=$2
  dir=$3
  # The guard that came with this script, never one the arguments point to.
  if ! "$(dirname "$0")/throwaway-root.sh" --inside; then
    echo "readme-install-check: --in-root runs only in a root made by scripts/throwaway-root.sh" >&2
    exit 1
  fi
  # The network as this machine has it, and this machine's name, as an installed system knows its
  # own.
  cp "$dir/resolv.conf" /etc/resolv.conf
  echo "127.0.1.1 $(hostname)" >>/etc/hosts
  useradd --create-home --shell /bin/bash --groups sudo "$user"
  echo "$user ALL=(ALL:ALL) NOPASSWD: ALL" >"/etc/sudoers.d/$user"
  chmod 0440 "/etc/sudoers.d/$user"
  cp -a "$dir/auto" "$home/auto"
  chown -R "$user:$user" "$home/auto"

  # The ```sh blocks between "## Install" and the next heading of that level, one file each.
  awk -v dir="$home" '
    /^## / { inside = ($0 == "## Install") }
    inside && /^```sh$/ { n++; file = dir "/block-" n ".sh"; next }
    inside && file != "" && /^```$/ { close(file); file = ""; next }
    file != "" { print > file }
    END { print n }' "$home/auto/README.md" >"$home/blocks"
  if [[ $(cat "$home/blocks") != 4 ]]; then
    echo "readme-install-check: README's Install section has $(cat "$home/blocks")" \
      "shell blocks, not 4" >&2
    exit 1
  fi
  if [[ $route == package ]]; then
    install=1 remove=2 program=/usr/bin/Auto
  else
    install=3 remove=4 program=/usr/local/bin/Auto
  fi
  # As the user, in a login's environment, in the checkout, who answers yes where asked (apt-get
  # remove asks).
  as_user() {
    runuser -u "$user" -- env -i HOME="$home" USER="$user" LOGNAME="$user" SHELL=/bin/bash \
      PATH=/usr/local/bin:/usr/bin:/bin:/usr/games LANG=C.UTF-8 \
      bash -c 'cd ~/auto && "$@"' bash "$@" < <(yes)
  }

  echo "== the $route route's install, as README says it"
  cat "$home/block-$install.sh"
  as_user bash -ex "$home/block-$install.sh"

  echo "== the program is installed and starts"
  found=$(as_user bash -c 'command -v Auto')
  [[ $found == "$program" ]] || { echo "Auto is '$found', not $program" >&2; exit 1; }
  # It has no option that ends it at once: it must still be running, on Qt's offscreen
  # platform, when stopped after a while, rather than fail to load or end.
  status=0
  as_user env QT_QPA_PLATFORM=offscreen timeout 10 Auto || status=$?
  ((status == 124)) || { echo "Auto ended with status $status on its own" >&2; exit 1; }
  echo "Auto started and ran until stopped"
  # What the install put there: the package's files, or those cmake lists in its manifest.
  if [[ $route == package ]]; then
    mapfile -t installed < <(dpkg-query -L auto | while read -r path; do
      [[ ! -f $path ]] || echo "$path"
    done)
  else
    mapfile -t installed <"$home/auto/build/app/install_manifest.txt"
  fi

  echo "== the $route route's removal, as README says it"
  cat "$home/block-$remove.sh"
  as_user bash -ex "$home/block-$remove.sh"

  echo "== the program is gone"
  for path in "$program" "${installed[@]}"; do
    [[ ! -e $path ]] || { echo "left behind: $path" >&2; exit 1; }
  done
  if [[ $route == package ]] &&
    dpkg-query -W -f='${db:Status-Status}' auto 2>/dev/null | grep -qx installed; then
    echo "the package auto is still installed" >&2
    exit 1
  fi
  echo "gone: all ${#installed[@]} files the install put there"
  exit 0
fi

cd "$(dirname "$0")/.."
root=$PWD
releases=()
routes=()
for argument in "$@"; do
  case $argument in
    debian12 | debian13) releases+=("$argument") ;;
    package | source) routes+=("$argument") ;;
    *)
      echo "usage: scripts/readme-install-check.sh [debian12 | debian13]..." \
        "[package | source]..." >&2
      exit 2
      ;;
  esac
done
((${#releases[@]} > 0)) || releases=(debian12 debian13)
((${#routes[@]} > 0)) || routes=(package source)

cache=${XDG_CACHE_HOME:-$HOME/.cache}/auto
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null || {
    echo "readme-install-check: needs root (mmdebstrap, the throwaway roots) or sudo" >&2
    exit 1
  }
  # The caller's cache, not root's.
  exec sudo -- env XDG_CACHE_HOME="${XDG_CACHE_HOME:-$HOME/.cache}" "$(realpath "$0")" "$@"
fi
for tool in mmdebstrap zstd unshare git; do
  command -v "$tool" >/dev/null || { echo "readme-install-check: $tool is missing" >&2; exit 1; }
done

# A release as Debian's archive has it, with sudo and nothing else that is not required; its
# package lists are left empty, as a fresh container's are. Made once, in private namespaces so
# that nothing it mounts or starts outlives it.
image() {
  local suite=$1 tarball=$cache/readme-$1-minbase.tar.zst mirror=http://deb.debian.org/debian
  if [[ ! -f $tarball ]]; then
    mkdir -p "$cache"
    echo "== making a minimal $suite root in $tarball" >&2
    local making
    making=$(mktemp -d "$cache/readme-making.XXXXXX")
    unshare --mount --propagation private --pid --fork --kill-child -- \
      env TMPDIR="$making" mmdebstrap --mode=root --variant=minbase --include=sudo \
      --format=tar "$suite" "$making/root.tar.zst" "deb $mirror $suite main" \
      "deb $mirror $suite-updates main" \
      "deb http://deb.debian.org/debian-security $suite-security main" >&2
    mv "$making/root.tar.zst" "$tarball"
    rm -rf "$making"
  fi
  echo "$tarball"
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git clone -q "$root" "$work/auto"
echo "== a clean clone of $(git -C "$work/auto" log -1 --format='%h %s')"
cp /etc/resolv.conf "$work/resolv.conf"
cp "$0" "$work/check.sh"
cp "$root/scripts/throwaway-root.sh" "$work/throwaway-root.sh"

declare -A suites=([debian12]=bookworm [debian13]=trixie)
results=()
failed=0
for release in "${releases[@]}"; do
  tarball=$(image "${suites[$release]}")
  for route in "${routes[@]}"; do
    echo "== $release, the $route route"
    began=$SECONDS
    status=0
    "$root/scripts/throwaway-root.sh" --image "$tarball" --bind-ro "$work" -- \
      "$work/check.sh" --in-root "$route" "$work" || status=$?
    outcome=passed
    if ((status != 0)); then
      outcome="FAILED ($status)"
      failed=1
    fi
    took=$((SECONDS - began))
    results+=("$release $route: $outcome in $((took / 60)) min $((took % 60)) s")
  done
done
echo "== readme-install-check"
printf '%s\n' "${results[@]}"
exit "$failed"
