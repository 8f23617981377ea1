#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs a Windows program under Wine on a display scaled as Windows scales it: the user's
# "LogPixels" (96 is 100 %), which a program reads as it starts. The value is taken out again
# afterwards, so the prefix's other programs see the unscaled display; the caller keeps them
# from starting meanwhile (the tests' display lock).
#
#   at-dpi.sh WINE DPI PROGRAM [ARGUMENT...]
set -eu
wine=$1 dpi=$2
shift 2
key='HKCU\Control Panel\Desktop'
if "$wine" reg query "$key" /v LogPixels >/dev/null 2>&1; then
  echo "at-dpi: the prefix has a LogPixels of its own already" >&2
  exit 1
fi
"$wine" reg add "$key" /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null
status=0
"$wine" "$@" || status=$?
"$wine" reg delete "$key" /v LogPixels /f >/dev/null
exit "$status"
