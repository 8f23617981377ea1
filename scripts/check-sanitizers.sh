#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the program and every test with AddressSanitizer, LeakSanitizer and
# UndefinedBehaviorSanitizer (preset "asan", build/asan) and runs the tests. A sanitizer report
# aborts the process under test, so it fails that test; the options and the leak suppressions
# for third-party libraries live in the preset. strace_check is left out there: LeakSanitizer
# stops the process's threads with ptrace at exit, which fails under strace, and the sanitizer
# runtime's own system calls are not the program's; the release run covers it. So is
# deps_decisions, which tests a shell script through Python, nothing the sanitizers see. Warnings
# are errors under CI only (scripts/ci-warnings.sh). Non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/ci-warnings.sh
source scripts/ci-warnings.sh

cmake --preset "$(ci_preset asan)"
cmake --build --preset asan
ctest --preset asan --parallel "$(nproc)"
