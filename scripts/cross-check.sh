#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The program on other processors, built with Debian's cross compilers (cmake/linux-cross.cmake)
# and run under QEMU's user-mode emulation; there is no binfmt registration to rely on, so every
# program is started as qemu-<cpu>-static -L <root of the target>.
#
#   scripts/cross-check.sh [core|window]     (nothing: both)
#
# core    the core and its GoogleTest suites for i686, arm64, armhf, s390x (big-endian), ppc64el
#         and riscv64, in build/cross-<arch>, run by ctest under QEMU against the cross
#         compiler's own C and C++ libraries. GoogleTest is built from Debian's
#         /usr/src/googletest; the GMP exactness tests are left out (no GMP for the targets here).
# window  the whole program for arm64 and armhf, in build/cross-<arch>-window, against Debian's
#         Qt for that processor, which is downloaded with apt into a private state and cache and
#         unpacked into build/sysroot-<arch>: no foreign architecture is added to this machine's
#         dpkg and nothing is installed. Host tools (moc, uic, rcc) are this machine's. Each is
#         packaged with cpack as a .deb for its architecture, held to lintian as the amd64
#         package is (lintian reads the file; the package is not installed), and the program is
#         started under QEMU on a private X display and worked through the same scenario as the
#         x86-64 build (tests/e2e/scenario.py): same field texts, same messages.
#
# AUTO_CROSS_ARCHES narrows the architectures (e.g. "arm64 s390x"); AUTO_HOST_PROGRAM names the
# x86-64 Auto to compare with (default: build/release/Auto, brought up to date, or the app
# preset's where there is no release build).
# Each architecture's time is printed. Non-zero when any architecture fails; the others still run.
# shellcheck disable=SC2317 # the checks are called through step()
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/ci-warnings.sh
source scripts/ci-warnings.sh
werror=$(warnings_as_errors)
root=$PWD
start=$SECONDS

stage=${1:-all}
case $stage in
  core | window | all) ;;
  *) echo "usage: scripts/cross-check.sh [core|window]" >&2; exit 2 ;;
esac
jobs=$(nproc)
mkdir -p "$root/build"

# Debian architecture, GNU triplet of the cross compiler, and what file(1) must say of a program
# built for it: a guard against a build that quietly used the host's compiler.
declare -A triplet=(
  [i686]=i686-linux-gnu [arm64]=aarch64-linux-gnu [armhf]=arm-linux-gnueabihf
  [s390x]=s390x-linux-gnu [ppc64el]=powerpc64le-linux-gnu [riscv64]=riscv64-linux-gnu
)
# file 5.44 (Debian 12) names i686's machine "Intel 80386", file 5.46 (Debian 13) "Intel i386".
declare -A machine=(
  [i686]='ELF 32-bit LSB .* Intel (80386|i386)' [arm64]='ELF 64-bit LSB .* ARM aarch64'
  [armhf]='ELF 32-bit LSB .* ARM, EABI5' [s390x]='ELF 64-bit MSB .* IBM S/390'
  [ppc64el]='ELF 64-bit LSB .* 64-bit PowerPC' [riscv64]='ELF 64-bit LSB .* RISC-V'
)
core_arches=(i686 arm64 armhf s390x ppc64el riscv64)
window_arches=(arm64 armhf)
if [[ -n ${AUTO_CROSS_ARCHES:-} ]]; then
  read -ra wanted <<<"$AUTO_CROSS_ARCHES"
  for arch in "${wanted[@]}"; do
    [[ -n ${triplet[$arch]:-} ]] || { echo "cross-check: unknown architecture $arch" >&2; exit 2; }
  done
  only_wanted() {
    local arch want
    for arch; do
      for want in "${wanted[@]}"; do
        if [[ $arch == "$want" ]]; then echo "$arch"; fi
      done
    done
  }
  mapfile -t core_arches < <(only_wanted "${core_arches[@]}")
  mapfile -t window_arches < <(only_wanted "${window_arches[@]}")
fi

for tool in cmake ninja file; do
  if ! command -v "$tool" >/dev/null; then
    echo "cross-check: $tool is missing (scripts/deps.sh)" >&2
    exit 1
  fi
done

results=()
failed=0
# Runs one step for one architecture, timed; a failure is recorded and the next one goes on.
step() {
  local what=$1 arch=$2 began=$SECONDS
  shift 2
  echo "== $what: $arch"
  if "$@"; then
    results+=("$(printf '%-7s %-8s passed in %4d s' "$what" "$arch" $((SECONDS - began)))")
  else
    results+=("$(printf '%-7s %-8s FAILED after %4d s' "$what" "$arch" $((SECONDS - began)))")
    failed=1
  fi
}

is_built_for() {
  local arch=$1 program=$2 described
  described=$(file -b "$program")
  if ! grep -Eq "${machine[$arch]}" <<<"$described"; then
    echo "cross-check: $program is not an $arch program: $described" >&2
    return 1
  fi
}

core_check() {
  local arch=$1 build=$root/build/cross-$1
  local tool
  for tool in "${triplet[$arch]}-g++" "qemu-$(qemu_cpu "$arch")-static"; do
    if ! command -v "$tool" >/dev/null; then
      echo "cross-check: $tool for $arch is missing (scripts/deps.sh)" >&2
      return 1
    fi
  done
  # Optimised as the release build (-O2), without its debug information, which nothing reads
  # here and which costs a quarter of the compiling.
  cmake -S "$root" -B "$build" -G Ninja --toolchain "$root/cmake/linux-cross.cmake" \
    -DAUTO_CROSS_TRIPLET="${triplet[$arch]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" \
    -DCMAKE_COMPILE_WARNING_AS_ERROR="$werror" -DAUTO_BUILD_APP=OFF -DAUTO_BUILD_BENCH=OFF \
    -DAUTO_EXACT_TESTS=OFF -DAUTO_GTEST_SOURCE_DIR=/usr/src/googletest \
    >"$build.configure.log" 2>&1 ||
    { cat "$build.configure.log" >&2; return 1; }
  cmake --build "$build" --parallel "$jobs" &&
    is_built_for "$arch" "$build/tests/core/core_tests" &&
    # The x87 comparison runs only on i686 here, where QEMU emulates the x87 slowly; its 10^7
    # operations run natively in the release, sanitizer and Windows stages, 10^6 suffice here to
    # show the 32-bit build computes the same.
    AUTO_X87_COUNT=${AUTO_X87_COUNT:-1000000} \
      ctest --test-dir "$build" --output-on-failure --no-tests=error --parallel "$jobs"
}

qemu_cpu() {
  case $1 in
    i686) echo i386 ;;
    arm64) echo aarch64 ;;
    armhf) echo arm ;;
    ppc64el) echo ppc64le ;;
    *) echo "$1" ;;
  esac
}

if [[ $stage != window ]]; then
  for arch in "${core_arches[@]}"; do
    step core "$arch" core_check "$arch"
  done
fi

# The x86-64 program through the scenario, once: what every other build must read the same.
host_transcript() {
  local program=${AUTO_HOST_PROGRAM:-}
  if [[ -z $program ]]; then
    # The release build's program, brought up to date (nothing to do after the release stage),
    # or else the app preset's.
    if [[ -f $root/build/release/build.ninja ]]; then
      cmake --build "$root/build/release" --target Auto --parallel "$jobs" || return 1
      program=$root/build/release/Auto
    else
      cmake --preset app >/dev/null || return 1
      cmake --build --preset app --target Auto --parallel "$jobs" || return 1
      program=$root/build/app/Auto
    fi
  fi
  echo "the x86-64 build: $program"
  /usr/bin/python3 tests/e2e/scenario.py --transcript "$transcripts/x86-64.json" "$program"
}

window_check() {
  local arch=$1 sysroot=$root/build/sysroot-$1 build=$root/build/cross-$1-window
  local multiarch=${triplet[$1]} deb host_cmake
  host_cmake=/usr/lib/$(dpkg-architecture -qDEB_BUILD_MULTIARCH)/cmake
  local private_libs="$sysroot/lib/$multiarch;$sysroot/usr/lib/$multiarch"
  scripts/cross-sysroot.sh "$arch" "$sysroot" || return 1
  # The host's moc, uic and rcc (QT_HOST_PATH); the packaging's dpkg-shlibdeps finds the
  # libraries in the sysroot and their packages in its dpkg database.
  cmake -S "$root" -B "$build" -G Ninja --toolchain "$root/cmake/linux-cross.cmake" \
    -DAUTO_CROSS_TRIPLET="$multiarch" -DAUTO_SYSROOT="$sysroot" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_COMPILE_WARNING_AS_ERROR="$werror" -DAUTO_BUILD_TESTS=OFF -DAUTO_BUILD_BENCH=OFF \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="$host_cmake" \
    -DCPACK_DEBIAN_PACKAGE_ARCHITECTURE="$arch" \
    -DCPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS="$private_libs" \
    >"$build.configure.log" 2>&1 || { cat "$build.configure.log" >&2; return 1; }
  cmake --build "$build" --parallel "$jobs" && is_built_for "$arch" "$build/Auto" || return 1

  echo "-- the package"
  rm -f "$build"/*.deb
  (cd "$build" && DPKG_ADMINDIR=$sysroot/var/lib/dpkg DEB_HOST_ARCH=$arch cpack -G DEB) \
    >"$build.cpack.log" 2>&1 ||
    { cat "$build.cpack.log" >&2; return 1; }
  deb=$(ls "$build"/auto_*_"$arch".deb)
  package_fits "$arch" "$deb" || return 1

  echo "-- the scenario under qemu-$(qemu_cpu "$arch")-static"
  /usr/bin/python3 tests/e2e/scenario.py --sysroot "$sysroot" \
    --qemu "$(command -v "qemu-$(qemu_cpu "$arch")-static")" \
    --transcript "$transcripts/$arch.json" "$build/Auto" || return 1
  if ! diff -u "$transcripts/x86-64.json" "$transcripts/$arch.json"; then
    echo "cross-check: the $arch program reads otherwise than the x86-64 one" >&2
    return 1
  fi
  echo "the same field texts, fill levels and messages as the x86-64 build"
}

# The foreign package as the amd64 one is held: its control fields, lintian with no error or
# warning, and its program built for its architecture and stripped. It is looked at as a file and
# unpacked into a temporary directory, never installed.
package_fits() {
  local arch=$1 deb=$2 fields staged status=0
  dpkg-deb -f "$deb" Package Version Architecture Depends Recommends
  fields=$(dpkg-deb -f "$deb" Architecture Depends)
  grep -qx "Architecture: $arch" <<<"$fields" || { echo "not an $arch package" >&2; return 1; }
  for need in libqt6widgets6 libc6 fonts-liberation2 qt6-translations-l10n; do
    grep -q "^Depends:.*\b$need\b" <<<"$fields" || { echo "Depends lacks $need" >&2; return 1; }
  done
  staged=$(mktemp -d)
  echo "-- lintian"
  if ! scripts/lintian-check.sh "$deb"; then
    echo "cross-check: lintian found errors or warnings in the $arch package" >&2
    status=1
  fi
  dpkg-deb -x "$deb" "$staged/tree"
  for path in usr/bin/Auto usr/share/applications/io.github.autoprogramm.Auto.desktop \
      usr/share/man/man1/Auto.1.gz usr/share/man/de/man1/Auto.1.gz usr/share/doc/auto/copyright; do
    [[ -s $staged/tree/$path ]] || { echo "not in the $arch package: /$path" >&2; status=1; }
  done
  if ((status == 0)); then
    is_built_for "$arch" "$staged/tree/usr/bin/Auto" || status=1
    if file "$staged/tree/usr/bin/Auto" | grep -q 'not stripped'; then
      echo "the packaged program is not stripped" >&2
      status=1
    fi
  fi
  rm -rf "$staged"
  return "$status"
}

if [[ $stage != core && ${#window_arches[@]} -gt 0 ]]; then
  transcripts=$root/build/cross-transcripts
  rm -rf "$transcripts"
  mkdir -p "$transcripts"
  step window x86-64 host_transcript
  if [[ -f $transcripts/x86-64.json ]]; then
    for arch in "${window_arches[@]}"; do
      step window "$arch" window_check "$arch"
    done
  fi
fi

echo "== cross-check summary"
printf '%s\n' "${results[@]}"
echo "cross-check: $( ((failed == 0)) && echo passed || echo FAILED ) in $((SECONDS - start)) s"
exit "$failed"
