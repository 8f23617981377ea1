# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# Sourced by test.sh and the stage scripts: warnings stop a build only where CI runs it (.ci/run
# sets CI=true), on the compilers and Qt versions CI holds warning-free. A user's build on a
# newer compiler or Qt warns and goes on.

# The configure preset for a user preset's build: CI's ci-<name>, the same build with warnings
# as errors, under CI; the preset itself otherwise.
ci_preset() {
  if [[ ${CI:-} == true ]]; then echo "ci-$1"; else echo "$1"; fi
}

# ON under CI, OFF otherwise: for builds configured without a preset.
warnings_as_errors() {
  if [[ ${CI:-} == true ]]; then echo ON; else echo OFF; fi
}
