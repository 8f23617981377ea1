#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Holds a Debian package to lintian: any error or warning fails; the informational tags are
# shown too. lintian advises against running as root, so as root it runs as nobody, on a copy
# nobody can read. It leaves files in its TMPDIR (mldbm-elf-*), so it gets one of its own,
# removed with the copy.
#
#   scripts/lintian-check.sh DEB
set -euo pipefail
deb=$(realpath "$1")
staged=$(mktemp -d)
trap 'rm -rf "$staged"' EXIT
chmod 755 "$staged"
mkdir -m 1777 "$staged/tmp"
cp "$deb" "$staged/"
chmod -R a+rX "$staged"
run_as=(env TMPDIR="$staged/tmp")
if [[ $(id -u) -eq 0 ]]; then
  run_as=(runuser -u nobody -- env HOME=/nonexistent TMPDIR="$staged/tmp")
fi
"${run_as[@]}" lintian --fail-on error,warning --display-info "$staged/$(basename "$deb")"
