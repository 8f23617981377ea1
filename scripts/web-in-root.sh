#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The browser build's part inside the Debian 13 root that scripts/web-check.sh unpacks: Qt for
# WebAssembly (scripts/qt-wasm.sh, built once into the cache bound here), then the page and the
# core's tests built with emscripten into build/web (the page in build/web/page), then, unless
# --build-only, ctest there: the core's tests under Node.js and the page in headless Chromium.
# It refuses to run anywhere else.
#
#   scripts/web-in-root.sh [--build-only | --qt-only]
set -euo pipefail

cd "$(dirname "$0")/.."
if ! scripts/throwaway-root.sh --inside; then
  echo "web-in-root: runs only in a root made by scripts/throwaway-root.sh" >&2
  exit 1
fi
mode=${1:---test}
case $mode in
  --test | --build-only | --qt-only) ;;
  *) echo "web-in-root: unknown option $mode" >&2; exit 2 ;;
esac
# What is made belongs to whoever owns the checkout, not to this root's root.
trap 'chown -R --reference=. build/web "$AUTO_WEB_CACHE"' EXIT

# shellcheck source=scripts/ci-warnings.sh
source scripts/ci-warnings.sh
qt=$(scripts/qt-wasm.sh)
if [[ $mode == --qt-only ]]; then
  echo "$qt"
  exit 0
fi
export EMSDK=$qt/emsdk
echo "== $(sed -n 's/^PRETTY_NAME=//p' /etc/os-release | tr -d '"'):" \
  "$(emcc --version | head -n 1 | sed 's/ (.*) / /;s/ *$//'), Qt ${qt##*/qt-wasm-}"

toolchain=$qt/lib/cmake/Qt6/qt.toolchain.cmake
# A tree configured against an earlier Qt keeps that one's toolchain (CMakeSystem.cmake), as
# scripts/windows-check.sh explains: it is configured afresh.
fresh=()
if [[ -f build/web/CMakeCache.txt ]] &&
  ! grep -qsF "$qt/" build/web/CMakeFiles/*/CMakeSystem.cmake; then
  echo "web-in-root: build/web was configured against another Qt; configuring it afresh"
  fresh=(--fresh)
fi
tests=ON
if [[ $mode == --build-only ]]; then
  tests=OFF
fi
# Debian's Qt leaves the import of a static Qt's plugins out unless asked for it; without it the
# page finds no wasm platform plugin.
cmake "${fresh[@]}" -S . -B build/web -G Ninja --toolchain "$toolchain" \
  -DCMAKE_BUILD_TYPE=MinSizeRel -DCMAKE_COMPILE_WARNING_AS_ERROR="$(warnings_as_errors)" \
  -DQT_SKIP_AUTO_PLUGIN_INCLUSION=OFF \
  -DAUTO_BUILD_TESTS="$tests" -DAUTO_BUILD_BENCH=OFF -DAUTO_EXACT_TESTS=OFF \
  -DAUTO_GTEST_SOURCE_DIR=/usr/src/googletest
cmake --build build/web --parallel "$(nproc)"
if [[ $mode == --test ]]; then
  ctest --test-dir build/web --output-on-failure --parallel "$(nproc)"
fi
