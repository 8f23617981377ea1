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
# windows comes last: its Qt is built in the background meanwhile (below), on what the stages
# before it leave of the processors.
stages=(release sanitizers cross fuzz package debian13 web windows)
declare -A about=(
  [quick]="the core's and the window's offscreen tests alone (not in the full run)"
  [release]="the optimised build and every test"
  [sanitizers]="the same suite under AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer"
  [windows]="Qt for Windows from Debian's source (once), Auto.exe and its installer; the core's and the window's tests, the program and the installer under Wine"
  [cross]="the core on i686, arm64, armhf, s390x, ppc64el and riscv64, the program and its package on arm64 and armhf, under QEMU"
  [fuzz]="a short fuzzing run of the number reader (scripts/fuzz.sh 10000000 for the long one)"
  [package]="the Debian package: lintian, then installed, started and removed in a throwaway root"
  [debian13]="the release suite and the package check again in a Debian 13 root file system"
  [web]="the program as a web page, in a Debian 13 root: Qt for WebAssembly from its source (once), the page worked in headless Chromium, the core's tests under Node.js"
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
stage_web() { scripts/web-check.sh; }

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

# The processor time of a stage: what its processes used, as the subshell it runs in counts its
# reaped children when it ends (this shell's own count would also take in a background build
# whenever that one ends).
children_ticks() { # of the shell with process ID $1
  local stat
  read -ra stat <"/proc/$1/stat" # pid (comm) state ppid ...: bash's comm has no space
  echo $((stat[15] + stat[16]))
}
ticks_per_second=$(getconf CLK_TCK)
ticks_file=$(mktemp)
background=() names=()
# What runs in the background ends with this script, also when the script is stopped.
end_background() {
  local pid
  for pid in "${background[@]}"; do kill -- "-$pid" 2>/dev/null || true; done
  rm -f "$ticks_file"
}
trap end_background EXIT

# What is slow to make and cached outside the checkout is made in the background, at the lowest
# priority, from before the rest of the packages are installed, so that it takes what the
# downloads and the stages before the one that needs it leave of the processors and the
# network: Qt for Windows (scripts/qt-mingw.sh, the longest build; docs/windows.md), the Debian 13
# root file systems (scripts/debian13-root.sh, mostly downloads) and Qt for WebAssembly
# (scripts/qt-wasm.sh, in the browser build's root). Each script holds a lock, so
# the stage that needs it waits for it, or, should the background run have failed, makes it
# again and shows why. On a machine that has them cached, nothing starts.
#
# Runs "$@" in the background, its log in build/$1.log, ending with its processor time.
start_in_background() {
  local name=$1
  shift
  mkdir -p build
  echo "== $name is made in the background meanwhile (build/$name.log)"
  # In a session of its own, so that it ends as one process group. Where the kernel groups the
  # processes of each session for scheduling (autogroup: Debian's default), a session competes
  # with the others as a whole whatever its processes' nice value, and took half the processors
  # from the stages; its group's own nice value makes it yield to them.
  # shellcheck disable=SC2016 # expanded by the inner shell
  setsid nice -n 19 bash -c "$(declare -f children_ticks)"'
    echo 19 2>/dev/null >/proc/self/autogroup || true
    "$@"
    status=$?
    echo "processors: $(($(children_ticks $$) / $(getconf CLK_TCK))) s"
    exit "$status"' bash "$@" >"build/$name.log" 2>&1 &
  background+=("$!")
  names+=("$name")
}
comes_later() { # whether stage $1 is chosen, and not as the first
  local stage
  for stage in "${chosen[@]:1}"; do
    if [[ $stage == "$1" ]]; then return 0; fi
  done
  return 1
}
if comes_later windows; then
  scripts/deps.sh --stage qt-mingw
  qt_prefix=$(scripts/qt-mingw.sh --key)
  [[ -f $qt_prefix/.complete ]] || start_in_background qt-mingw scripts/qt-mingw.sh
fi
# Making the root needs root; through sudo only where it asks no password, as nobody could answer
# it in the background (the stage then asks).
if comes_later debian13 && { [[ $(id -u) -eq 0 ]] || sudo -n true 2>/dev/null; }; then
  scripts/deps.sh --stage debian13
  if [[ ! -f $(scripts/debian13-root.sh --path) ]]; then
    start_in_background debian13-root scripts/debian13-root.sh
  fi
fi
# The same for the browser build's root and its Qt for WebAssembly, which is built in that root;
# where both are cached this only looks.
if comes_later web && { [[ $(id -u) -eq 0 ]] || sudo -n true 2>/dev/null; }; then
  scripts/deps.sh --stage web
  start_in_background qt-wasm scripts/web-check.sh --qt-only
fi

deps_stages=()
for stage in "${chosen[@]}"; do
  deps_stages+=(--stage "$stage")
done
scripts/deps.sh "${deps_stages[@]}"

results=()
failed=0
for stage in "${chosen[@]}"; do
  echo "== $stage: ${about[$stage]}"
  began=$SECONDS
  echo 0 >"$ticks_file"
  # In a subshell, so that a failing command ends the stage and not the run. Not tested with
  # || or if: bash would then ignore set -e inside it.
  set +e
  (
    set -e
    trap 'children_ticks "$BASHPID" >"$ticks_file"' EXIT
    "stage_$stage"
  )
  status=$?
  set -e
  took=$((SECONDS - began))
  used=$(($(<"$ticks_file") / ticks_per_second))
  verdict=passed
  if ((status != 0)); then
    verdict="FAILED (exit status $status)"
    failed=1
  fi
  results+=("$(printf '%-11s %3d min %02d s  (processors %3d min %02d s)  %s' "$stage" \
    $((took / 60)) $((took % 60)) $((used / 60)) $((used % 60)) "$verdict")")
done

wait || true # for what was made in the background and no stage waited for
echo "== stages (processors: the time the stage's processes ran, summed over the cores)"
printf '%s\n' "${results[@]}"
for name in "${names[@]}"; do
  used=$(sed -n 's/^processors: \([0-9]*\) s$/\1/p' "build/$name.log")
  used=${used:-0}
  printf '%-25s (processors %3d min %02d s)  in the background\n' "$name" $((used / 60)) \
    $((used % 60))
done
exit "$failed"
