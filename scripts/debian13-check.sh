#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The release suite and the package check on Debian 13 (trixie): in a root file system made by
# scripts/debian13-root.sh (cached; made first on a machine without it), unpacked for this run
# only by scripts/throwaway-root.sh, this checkout is configured, built and tested with Debian
# 13's compiler, Qt and desktops (scripts/debian13-in-root.sh), and its Debian package is built,
# held to Debian 13's lintian and installed, started and removed there. The checkout is bound
# read-only; the build trees go to build/debian13/. Nothing else is left on this machine: the
# root, its mounts and its processes end with the run. Needs root or sudo.
#
#   scripts/debian13-check.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
start=$SECONDS

image=$(scripts/debian13-root.sh)
build=$root/build/debian13
mkdir -p "$build"
status=0
# Debian 13's presets write to build/<preset>: inside the root, that is build/debian13 here. CI
# holds Debian 13's compiler and Qt to no warnings as well (scripts/ci-warnings.sh).
scripts/throwaway-root.sh --image "$image" --bind-ro "$root" --bind "$build" "$root/build" -- \
  /usr/bin/env CI="${CI:-}" "$root/scripts/debian13-in-root.sh" || status=$?
echo "debian13-check: $( ((status == 0)) && echo passed || echo FAILED ) in $((SECONDS - start)) s"
exit "$status"
