#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds, and runs every test: the optimised build, the same suite
# under AddressSanitizer/UndefinedBehaviorSanitizer/LeakSanitizer, the core's tests as a Windows
# program under Wine, a short fuzzing run of the number reader, and the Debian package installed
# and started for real. Non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"

scripts/deps.sh

echo "== release build and tests"
cmake --preset release
cmake --build --preset release
ctest --preset release --parallel "$(nproc)"

echo "== sanitizer build and tests"
scripts/check-sanitizers.sh

echo "== the core as a Windows program under Wine"
scripts/windows-check.sh

echo "== fuzzing the number reader (short run; scripts/fuzz.sh 10000000 for the long one)"
scripts/fuzz.sh

echo "== Debian package: build, install, start, remove"
scripts/package-check.sh
