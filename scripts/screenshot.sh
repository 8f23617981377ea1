#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Takes the README's screenshots of the real window, under Xvfb and under a headless Wayland
# compositor, after creating a car, refuelling and driving past the first inspection mark
# through the real dialogs.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh --stage release # the X11 and Wayland sessions of the release tests
cmake --preset app >/dev/null
cmake --build --preset app
/usr/bin/python3 tests/e2e/realwindow.py screenshot build/app/Auto docs/screenshot.png
# The same window as a native Wayland client of a headless sway (as root, run as nobody).
/usr/bin/python3 tests/e2e/sway.py build/app/Auto screenshot docs/screenshot-wayland.png
