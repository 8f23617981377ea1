#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Takes the README's screenshot of the real window under Xvfb, after creating a car, refuelling
# and driving past the first inspection mark through the real dialogs.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
cmake --preset app >/dev/null
cmake --build --preset app
/usr/bin/python3 tests/e2e/realwindow.py screenshot build/app/Auto docs/screenshot.png
