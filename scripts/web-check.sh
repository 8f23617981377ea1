#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The program as a web page, built and tested in a Debian 13 root file system made for it
# (scripts/debian13-root.sh --web, cached; made first on a machine without it) and unpacked for
# this run only by scripts/throwaway-root.sh: Qt for WebAssembly from Debian 13's source (once,
# cached in ~/.cache/auto/web), the page and the core's tests built with Debian 13's emscripten
# (scripts/web-in-root.sh), the core's tests run under Node.js and the page worked in headless
# Chromium. The checkout is bound read-only; the build tree is build/web, the page build/web/page.
# Nothing else is left on this machine: the root, its mounts and its processes end with the run.
# Needs root or sudo.
#
#   scripts/web-check.sh               build and test (the web stage of ./test.sh)
#   scripts/web-check.sh --build-only  build the page only (./run.sh --web)
#   scripts/web-check.sh --qt-only     make the root and Qt for WebAssembly only (./test.sh, in
#                                      the background)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
start=$SECONDS

image=$(scripts/debian13-root.sh --web)
build=$root/build/web
cache=${XDG_CACHE_HOME:-$HOME/.cache}/auto/web
mkdir -p "$build" "$cache"
status=0
scripts/throwaway-root.sh --image "$image" --bind-ro "$root" --bind "$build" "$build" \
  --bind "$cache" "$cache" -- \
  /usr/bin/env CI="${CI:-}" AUTO_WEB_CACHE="$cache" "$root/scripts/web-in-root.sh" "$@" || status=$?
echo "web-check: $( ((status == 0)) && echo passed || echo FAILED ) in $((SECONDS - start)) s"
exit "$status"
