#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds, and runs every test. Non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"

scripts/deps.sh
cmake --preset release
cmake --build --preset release
ctest --preset release --parallel "$(nproc)"
