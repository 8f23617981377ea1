#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds a release and starts the program.
# Without a display it starts on a private virtual X display and serves that display over VNC on
# 127.0.0.1 only, so the program can also be used on a headless machine through an SSH tunnel.
set -euo pipefail
cd "$(dirname "$0")"

headless=false
if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
  headless=true
fi

if $headless; then
  scripts/deps.sh --run x11vnc
else
  scripts/deps.sh --run
fi
cmake --preset app >/dev/null
cmake --build --preset app

program=build/app/Auto
if ! $headless; then
  exec "$program" "$@"
fi

# A free display number for the virtual screen.
display=99
while [[ -e /tmp/.X11-unix/X$display || -e /tmp/.X$display-lock ]]; do
  display=$((display + 1))
done
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
cleanup() {
  pkill -f "x11vnc -display :$display " 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT
for _ in $(seq 50); do
  [[ -e /tmp/.X11-unix/X$display ]] && break
  sleep 0.1
done

# -localhost: nobody but this machine's users can reach the unprotected session.
port=$(x11vnc -display ":$display" -localhost -autoport 5900 -forever -shared -nopw -quiet \
  -bg -o /dev/null 2>/dev/null | sed -n 's/^PORT=//p')
echo "Auto runs on a virtual display, served over VNC on 127.0.0.1:${port:-5900}."
echo "From another machine: ssh -L ${port:-5900}:127.0.0.1:${port:-5900} <this host>,"
echo "then connect a VNC viewer to localhost:${port:-5900}. Close the window to stop."
status=0
DISPLAY=":$display" "$program" "$@" || status=$?
exit $status
