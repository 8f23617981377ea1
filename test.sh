#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds, and runs the tests, stage by stage:
#
#   ./test.sh                 every stage but quick, as CI runs it
#   ./test.sh STAGE...        only these, in this order, e.g. ./test.sh release package
#   ./test.sh quick           the core's and the window's offscreen tests, while changing code
#
# Only the packages the chosen stages need are installed (scripts/deps.sh --stage, once for all).
#
# Every stage runs even when an earlier one failed; at the end each one's result and duration
# are listed, and the exit status is non-zero if any failed. The tests leave this machine as
# they found them, apart from the packages scripts/deps.sh installs.
# shellcheck disable=SC2317 # the stage_ functions are called by name
set -euo pipefail
cd "$(dirname "$0")"
# shellcheck source=scripts/ci-warnings.sh
source scripts/ci-warnings.sh

# quick is not in the full run: release runs its tests too.
# windows comes late: its Qt is built in the background meanwhile (below).
stages=(release sanitizers cross fuzz package windows debian13)
declare -A about=(
  [quick]="the core's and the window's offscreen tests alone (not in the full run)"
  [release]="the optimised build and every test"
  [sanitizers]="the same suite under AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer"
  [windows]="Qt for Windows from Debian's source (once), Auto.exe and its installer; the core's and the window's tests, the program and the installer under Wine"
  [cross]="the core on i686, arm64, armhf, s390x, ppc64el and riscv64, the program and its package on arm64 and armhf, under QEMU"
  [fuzz]="a short fuzzing run of the number reader (scripts/fuzz.sh 10000000 for the long one)"
  [package]="the Debian package: lintian, then installed, started and removed in a throwaway root"
  [debian13]="the release suite and the package check again in a Debian 13 root file system"
)

# Warnings are errors only for CI (.ci/run sets CI=true), on the compilers and Qt it runs: there
# the ci- presets (the user's presets plus CMAKE_COMPILE_WARNING_AS_ERROR, in the same build
# directories) and the stage scripts' own builds stop at a warning. Anybody else, say on a newer
# compiler or Qt that warns about something new, gets the warning and a build that goes on.
stage_release() {
  cmake --preset "$(ci_preset release)"
  cmake --build --preset release
  ctest --preset release --parallel "$(nproc)"
}
# The release tree with the programs of the core's and the window's tests alone, which ctest
# picks by their labels: a second stage (release) then builds on what this one built.
stage_quick() {
  cmake --preset "$(ci_preset release)"
  cmake --build --preset quick
  ctest --preset quick --parallel "$(nproc)"
}
stage_sanitizers() { scripts/check-sanitizers.sh; }
stage_windows() { scripts/windows-check.sh; }
stage_cross() { scripts/cross-check.sh; }
stage_fuzz() { scripts/fuzz.sh; }
stage_package() { scripts/package-check.sh; }
stage_debian13() { scripts/debian13-check.sh; }

usage() {
  echo "usage: ./test.sh [STAGE...]; without a stage, every one but quick. The stages:"
  for stage in quick "${stages[@]}"; do
    printf '  %-11s %s\n' "$stage" "${about[$stage]}"
  done
}

if [[ ${1:-} == -h || ${1:-} == --help ]]; then
  usage
  exit 0
fi
chosen=("$@")
if ((${#chosen[@]} == 0)); then
  chosen=("${stages[@]}")
fi
for stage in "${chosen[@]}"; do
  if [[ -z ${about[$stage]:-} ]]; then
    echo "test.sh: unknown stage '$stage'" >&2
    usage >&2
    exit 2
  fi
done

deps_stages=()
for stage in "${chosen[@]}"; do
  deps_stages+=(--stage "$stage")
done
scripts/deps.sh "${deps_stages[@]}"

# Qt for Windows is built once (scripts/qt-mingw.sh), which takes some twenty minutes of both
# processors. When the windows stage will need it and it is not built yet, it is built from now
# on at the lowest priority, on what the stages before it leave of the processors; the windows
# stage then waits for it (the script holds a lock) or, should the build in the background have
# failed, builds it again and shows why.
for stage in "${chosen[@]}"; do
  if [[ $stage == windows && ${chosen[0]} != windows ]] &&
    qt_prefix=$(scripts/qt-mingw.sh --key) && [[ ! -f $qt_prefix/.complete ]]; then
    mkdir -p build
    echo "== Qt for Windows is built in the background meanwhile (build/qt-mingw.log)"
    setsid nice -n 19 scripts/qt-mingw.sh >build/qt-mingw.log 2>&1 &
    # It ends with this script, also when the script is stopped.
    trap 'kill -- -'"$!"' 2>/dev/null || true' EXIT
  fi
done

results=()
failed=0
for stage in "${chosen[@]}"; do
  echo "== $stage: ${about[$stage]}"
  began=$SECONDS
  # In a subshell, so that a failing command ends the stage and not the run. Not tested with
  # || or if: bash would then ignore set -e inside it.
  set +e
  (
    set -e
    "stage_$stage"
  )
  status=$?
  set -e
  took=$((SECONDS - began))
  verdict=passed
  if ((status != 0)); then
    verdict="FAILED (exit status $status)"
    failed=1
  fi
  results+=("$(printf '%-11s %3d min %02d s  %s' "$stage" $((took / 60)) $((took % 60)) "$verdict")")
done

wait || true # for a build of Qt in the background that no stage waited for
echo "== stages"
printf '%s\n' "${results[@]}"
exit "$failed"
