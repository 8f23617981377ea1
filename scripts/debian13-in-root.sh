#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Debian 13 stage's part inside the root that scripts/debian13-check.sh unpacks: the release
# preset configured, built and tested, then the package check. It refuses to run anywhere else.
#
#   scripts/debian13-in-root.sh
set -euo pipefail

cd "$(dirname "$0")/.."
if ! scripts/throwaway-root.sh --inside; then
  echo "debian13-in-root: runs only in a root made by scripts/throwaway-root.sh" >&2
  exit 1
fi
# The build trees belong to whoever owns the checkout, not to this root's root.
trap 'chown -R --reference=. build' EXIT

echo "== $(sed -n 's/^PRETTY_NAME=//p' /etc/os-release | tr -d '"'): g++ $(g++ -dumpfullversion)," \
  "Qt $(dpkg-query -W -f='${Version}' qt6-base-dev)"
# shellcheck source=scripts/ci-warnings.sh
source scripts/ci-warnings.sh
cmake --preset "$(ci_preset release)"
cmake --build --preset release
status=0
ctest --preset release --parallel "$(nproc)" || status=$?
scripts/package-check.sh || status=$?
exit "$status"
