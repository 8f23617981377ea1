#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Prints the install prefix of a static Qt for WebAssembly, built from Debian 13's own qt6-base
# source (scripts/qt-source.sh) with Debian 13's emscripten against that release's Qt tools:
# Core, Gui, Widgets, the wasm platform plugin and the browser's accessibility layer, no more.
# Runs in the browser build's Debian 13 root (scripts/debian13-root.sh --web), where
# scripts/web-in-root.sh calls it; the cache it builds into is bound there from this machine's:
#
#   $AUTO_WEB_CACHE/qt-wasm-<version>-<key>
#
# where the key is a checksum of the source's .dsc, the configure options, emscripten's version
# and the patches of scripts/qt-wasm-patches, as qt-mingw.sh keys Qt for Windows. Qt's CMake finds emscripten through an emsdk's
# layout ($EMSDK/upstream/emscripten and $EMSDK/.emscripten), which Debian's package does not
# have: the prefix carries one, made of links to it, and the page's build uses that as its EMSDK.
#
#   scripts/qt-wasm.sh           build if needed, then print the prefix
#   scripts/qt-wasm.sh --key     print the prefix it would use, build nothing
set -euo pipefail
cd "$(dirname "$0")/.."

: "${AUTO_WEB_CACHE:?names the cache to build into}"
emscripten=/usr/share/emscripten
if [[ ! -x $emscripten/emcc ]]; then
  echo "qt-wasm: Debian's emscripten is not installed (scripts/deps.sh --stage web-root)" >&2
  exit 1
fi
# shellcheck source=scripts/qt-source.sh
source scripts/qt-source.sh
qt_source_find "$AUTO_WEB_CACHE" qt-wasm
host_cmake=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/cmake

# As for Windows, what the program does not use is left out. Without threads (emscripten's
# pthreads need a page served with cross-origin isolation headers, which a plain web server
# does not send), so the event loop is the browser's and modal dialogs need asyncify (the page's
# link). OpenGL stays on: the wasm platform's backing store draws through WebGL. FreeType,
# HarfBuzz, libpng, zlib and PCRE2 are Qt's own copies, built for WebAssembly along with it.
options=(
  -DBUILD_SHARED_LIBS=OFF -DCMAKE_BUILD_TYPE=MinSizeRel
  -DQT_BUILD_TESTS=OFF -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_BENCHMARKS=OFF
  -DQT_QMAKE_TARGET_MKSPEC=wasm-emscripten -DFEATURE_thread=OFF
  -DFEATURE_pkg_config=OFF
  -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_vulkan=OFF
  -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_testlib=OFF
  -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF -DFEATURE_icu=OFF -DFEATURE_zstd=OFF -DFEATURE_glib=OFF
  -DFEATURE_graphicsview=OFF -DFEATURE_pdf=OFF -DFEATURE_movie=OFF
  -DFEATURE_textodfwriter=OFF -DFEATURE_textmarkdownreader=OFF -DFEATURE_textmarkdownwriter=OFF
  -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_harfbuzz=OFF
  -DFEATURE_system_pcre2=OFF -DFEATURE_system_freetype=OFF -DFEATURE_system_libb2=OFF
  -DFEATURE_system_doubleconversion=OFF
  -DFEATURE_accessibility=ON
)
# Mends of Qt's own faults that the program meets, each explained at its head, applied to the
# source before it is configured.
patches=(scripts/qt-wasm-patches/*.patch)
compiler=$("$emscripten/emcc" --version | head -n 1)
prefix=$( {
  echo "$compiler"
  cat "${patches[@]}"
} | qt_source_prefix "${options[@]}")
if [[ ${1:-} == --key ]]; then
  echo "$prefix"
  exit 0
fi

qt_before_configure() {
  local patch
  for patch in "${patches[@]}"; do
    patch -d "$1" -p1 --forward --quiet <"$patch"
  done
  mkdir -p "$prefix/emsdk/upstream"
  ln -sfn "$emscripten" "$prefix/emsdk/upstream/emscripten"
  # Debian's configuration of its emscripten, as an emsdk keeps its own beside the tools.
  sed "/^EMSCRIPTEN_ROOT *=/d" /usr/share/emscripten/.emscripten 2>/dev/null >"$prefix/emsdk/.emscripten" || true
  # Relative, as an emsdk writes it: Qt joins it to $EMSDK.
  echo "EMSCRIPTEN_ROOT = 'upstream/emscripten'" >>"$prefix/emsdk/.emscripten"
}
export EMSDK=$prefix/emsdk
qt_source_build "$prefix" \
  --toolchain "$emscripten/cmake/Modules/Platform/Emscripten.cmake" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="$host_cmake" "${options[@]}"
echo "$prefix"
