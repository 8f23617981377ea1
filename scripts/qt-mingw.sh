#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Prints the install prefix of a static Qt for 64-bit Windows, built from Debian's own qt6-base
# source with MinGW-w64 (cmake/mingw-w64-x86_64.cmake) against this machine's Qt tools (moc, uic,
# rcc of qt6-base-dev-tools, the same version): Core, Gui, Widgets, Test and the windows platform
# plugin, no more. Debian ships no Qt for Windows; this one is built once and kept in
#
#   ${XDG_CACHE_HOME:-~/.cache}/auto/qt-mingw-<version>-<key>
#
# where the key is a checksum of the source's .dsc (as apt's signed index gives it), the configure
# options, the toolchain file and the compiler's version: a second run reuses it, a change of any
# of them builds anew. Nothing is installed into the system; how the source is fetched is
# scripts/qt-source.sh's. 2 GB of build tree while it runs (removed afterwards);
# its processor time and installed size are measured in docs/windows.md.
#
#   scripts/qt-mingw.sh           build if needed, then print the prefix
#   scripts/qt-mingw.sh --key     print the prefix it would use, build nothing
set -euo pipefail
cd "$(dirname "$0")/.."

# shellcheck source=scripts/qt-source.sh
source scripts/qt-source.sh
qt_source_find "${XDG_CACHE_HOME:-$HOME/.cache}/auto" qt-mingw
host_cmake=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)/cmake
toolchain=cmake/mingw-w64-x86_64.cmake

# What is left out is what the program does not use; each feature off shortens the build, and
# the size-optimised build compiles faster than -O3 and makes the program smaller. OpenGL is off
# through its input (-no-opengl), which also turns off the dynamic OpenGL loader: with only the
# feature off, Qt 6.4's windows plugin still compiles that loader's code and fails. tabletevent
# needs wintab.h, which MinGW-w64 lacks (Debian's source also drops Qt's copy), so pen tablets
# reach the program as a mouse. direct2d stays on: without it Qt 6.4's windows plugin does not
# link (QWindowsDirectWriteFontDatabase). direct2d1_1 is off: it only adds the direct2d platform
# plugin, a second build of the windows plugin's sources that the program does not load (a
# tenth of the build). Fonts come from Windows itself (GDI and DirectWrite), so FreeType is not
# needed.
options=(
  -DBUILD_SHARED_LIBS=OFF -DCMAKE_BUILD_TYPE=MinSizeRel
  -DQT_BUILD_TESTS=OFF -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_BENCHMARKS=OFF
  -DQT_QMAKE_TARGET_MKSPEC=win32-g++
  -DFEATURE_pkg_config=OFF -DINPUT_opengl=no
  -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_vulkan=OFF
  -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_jpeg=OFF
  -DFEATURE_gif=OFF -DFEATURE_icu=OFF -DFEATURE_zstd=OFF -DFEATURE_glib=OFF
  -DFEATURE_freetype=OFF -DFEATURE_graphicsview=OFF -DFEATURE_pdf=OFF -DFEATURE_movie=OFF
  -DFEATURE_textodfwriter=OFF -DFEATURE_textmarkdownreader=OFF -DFEATURE_textmarkdownwriter=OFF
  -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_harfbuzz=OFF
  -DFEATURE_system_pcre2=OFF
  -DFEATURE_tabletevent=OFF -DFEATURE_direct2d=ON -DFEATURE_direct2d1_1=OFF
  -DFEATURE_accessibility=ON
)

compiler=$(x86_64-w64-mingw32-g++-posix --version | head -n 1)
prefix=$( {
  cat "$toolchain"
  echo "$compiler"
} | qt_source_prefix "${options[@]}")
if [[ ${1:-} == --key ]]; then
  echo "$prefix"
  exit 0
fi

# Qt's installed toolchain file loads this one by its absolute path: a copy kept with the prefix.
qt_before_configure() {
  mkdir -p "$prefix/lib/cmake"
  cp "$toolchain" "$prefix/lib/cmake/auto-mingw-w64-x86_64.cmake"
}
qt_source_build "$prefix" \
  --toolchain "$prefix/lib/cmake/auto-mingw-w64-x86_64.cmake" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="$host_cmake" "${options[@]}"
echo "$prefix"
