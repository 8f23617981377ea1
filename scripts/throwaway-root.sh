#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a command as root in a copy of this machine's root file system that exists only for the
# run, so that installing and removing packages there changes nothing here.
#
#   scripts/throwaway-root.sh [--image TARBALL] [--bind-ro DIR | --bind DIR AT]... -- COMMAND...
#
# With --image, the root is instead the root file system in TARBALL (e.g. another Debian release
# made by scripts/debian13-root.sh), unpacked into the tmpfs, with a machine id of its own made
# as a first boot makes it; this machine's package database then plays no part.
#
# The copy is an overlay: this machine's / (and /usr, /etc, /var, /opt where they are file
# systems of their own) below, every write going to a tmpfs above, in a private mount namespace
# that only the command's processes share. It has its own /proc in a private PID namespace (when
# the command ends, whatever it left running there is killed with it), its own System V IPC,
# and empty /tmp, /run and /dev/shm. DIRs (e.g. the checkout and the build tree) are bound
# read-only at the same path; with --bind, DIR is bound writable at AT, in the order given. The
# command runs chrooted there with a clean environment; it finds the run's token in
# $AUTO_THROWAWAY_ROOT and in /run/auto-throwaway-root, and a script meant to run only there
# checks that the two agree (scripts/throwaway-root.sh --inside). Nothing of it outlives the
# command. Meanwhile dpkg here is kept waiting (its locks are held), as the copy reads this
# machine's package database.
#
# Needs root for the mount namespace and the overlay: runs itself through sudo otherwise.
set -euo pipefail

if [[ ${1:-} == --inside ]]; then
  # Whether this runs in a root made by this script: for scripts meant to run only there.
  [[ -n ${AUTO_THROWAWAY_ROOT:-} && -f /run/auto-throwaway-root &&
     $(cat /run/auto-throwaway-root) == "$AUTO_THROWAWAY_ROOT" ]]
  exit
fi

if [[ ${1:-} == --in-namespace ]]; then
  # Second half: PID 1 of the new namespaces, as root, with mounts nobody else sees.
  scratch=$2
  shift 2
  image=
  if [[ ${1:-} == --image ]]; then
    image=$2
    shift 2
  fi
  binds=() # triples: DIR, where, ro or rw
  while true; do
    case ${1:-} in
      --bind-ro) binds+=("$2" "$2" ro); shift 2 ;;
      --bind) binds+=("$2" "$3" rw); shift 3 ;;
      *) break ;;
    esac
  done
  [[ ${1:-} == -- ]] && shift

  # The root reads this machine's package database underneath: dpkg here must not be halfway
  # through a change when it is made, nor start one while it exists. So this holds dpkg's locks
  # (fcntl locks, as dpkg and apt take them) for as long as the root exists, after waiting up to
  # ten minutes for a running dpkg to finish, as apt does with DPkg::Lock::Timeout=600. The
  # holder ends with this namespace. A root unpacked from an image has a database of its own.
  hold_dpkg_locks() {
    coproc dpkg_locks {
      exec python3 -c '
import fcntl, os, sys, time
deadline = time.monotonic() + 600
said = False
for path in ("/var/lib/dpkg/lock-frontend", "/var/lib/dpkg/lock"):
    fd = os.open(path, os.O_RDWR | os.O_CREAT, 0o640)
    while True:
        try:
            fcntl.lockf(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
            break
        except OSError:
            if time.monotonic() > deadline:
                sys.exit("throwaway-root: dpkg on this machine is still busy after ten minutes")
            if not said:
                print("throwaway-root: waiting for dpkg on this machine to finish",
                      file=sys.stderr, flush=True)
                said = True
            time.sleep(0.5)
print("held", flush=True)
sys.stdin.read()
'
    }
    read -r held <&"${dpkg_locks[0]}" || true
    [[ ${held:-} == held ]] || exit 1
    if [[ -n $(ls -A /var/lib/dpkg/updates 2>/dev/null) ]]; then
      echo "throwaway-root: dpkg on this machine was interrupted; run dpkg --configure -a" >&2
      exit 1
    fi
  }
  if [[ -z $image ]]; then
    hold_dpkg_locks
  fi

  mount -t tmpfs -o mode=0755 auto-throwaway "$scratch"
  root=$scratch/root
  mkdir "$root"
  if [[ -n $image ]]; then
    # A mount point of its own, as a booted system's / is: unshare and mount --make-private
    # there refuse a / that is only a directory.
    mount --bind "$root" "$root"
    tar -x --zstd -f "$image" -C "$root" --numeric-owner --xattrs --xattrs-include='*'
    # What systemd writes at a first boot; D-Bus refuses to start without it.
    od -An -N16 -tx1 /dev/urandom | tr -d ' \n' >"$root/etc/machine-id"
    echo >>"$root/etc/machine-id"
  else
    layer=0
    overlay() { # overlay DIR: DIR of this machine below, a fresh layer above, at $root/DIR
      layer=$((layer + 1))
      mkdir "$scratch/upper$layer" "$scratch/work$layer"
      mount -t overlay auto-throwaway \
        -o "lowerdir=$1,upperdir=$scratch/upper$layer,workdir=$scratch/work$layer" "$root$1"
    }
    overlay /
    # An overlay shows one file system; those mounted below / are overlaid on their own.
    for dir in /usr /etc /var /opt; do
      if mountpoint -q "$dir"; then
        overlay "$dir"
      fi
    done
  fi
  mount -t proc proc "$root/proc"
  mount --rbind /sys "$root/sys"
  mount --rbind /dev "$root/dev"
  mount -t tmpfs -o mode=1777 auto-throwaway "$root/dev/shm"
  mount -t tmpfs -o mode=1777 auto-throwaway "$root/tmp"
  mount -t tmpfs -o mode=0755 auto-throwaway "$root/run"
  if [[ -n $image ]]; then
    # What a booted system has made by the time a user logs in: systemd-tmpfiles' directories in
    # /tmp and /run (among them /tmp/.X11-unix, root's and 1777, which Xwayland insists on), and
    # no /run/nologin. Its notes on duplicate lines in the root's own configuration are dropped.
    # A minimal root without systemd gets the one directory the tests need.
    if [[ -x $root/usr/bin/systemd-tmpfiles ]]; then
      chroot "$root" systemd-tmpfiles --create --boot --prefix=/tmp --prefix=/run 2>/dev/null
    else
      install -d -m 1777 "$root/tmp/.X11-unix"
    fi
    rm -f "$root/run/nologin"
  fi
  for ((i = 0; i < ${#binds[@]}; i += 3)); do
    at=$root${binds[i + 1]}
    [[ -d $at ]] || mkdir -p "$at"
    # With what is mounted below DIR: a throwaway root made inside another one sees the build
    # tree that the outer one bound into the checkout.
    mount --rbind "${binds[i]}" "$at"
    if [[ ${binds[i + 2]} == ro ]]; then
      mount -o remount,bind,ro "$at"
    fi
  done
  token=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
  echo "$token" >"$root/run/auto-throwaway-root"
  status=0
  chroot "$root" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    HOME=/root LANG=C.UTF-8 TERM=dumb AUTO_THROWAWAY_ROOT="$token" "$@" || status=$?
  exit "$status"
fi

command -v unshare >/dev/null || { echo "throwaway-root: unshare is missing" >&2; exit 1; }
as_root=()
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null || {
    echo "throwaway-root: a private root file system needs root (mount namespace, overlayfs);" \
      "run as root or install sudo" >&2
    exit 1
  }
  as_root=(sudo --)
fi
# The mount point of the tmpfs; the only trace here, removed again.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/auto-throwaway.XXXXXX")
# Stopped from outside, the run still removes its mount point: the signal ends unshare, and so
# the namespace, and then this script by way of its exit.
trap 'rmdir "$scratch"' EXIT
trap 'exit 143' TERM HUP INT
status=0
# --kill-child: if unshare is stopped, PID 1 of the namespace is killed, and with it the rest.
"${as_root[@]}" unshare --mount --propagation private --pid --ipc --kill-child -- \
  bash "$(realpath "$0")" --in-namespace "$scratch" "$@" || status=$?
exit "$status"
