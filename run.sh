#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds a release and starts the program.
#
#   ./run.sh [program arguments]
#
# Without a display (neither DISPLAY nor WAYLAND_DISPLAY set) it starts the program on a private
# virtual X display and serves that display over VNC on 127.0.0.1 only, so the program can also
# be used on a headless machine through an SSH tunnel; a small window manager (Openbox) gives the
# window a title bar to move and close it. Only the user who started it gets in: the VNC server
# asks for a password made for this run alone, printed at start, and the virtual display itself
# takes only clients that hold its random cookie. Everything it started is ended and the password
# is deleted when the window is closed or the script is stopped.
#
# In that case one line on standard output, for scripts and tests, tells where it runs:
#   vnc-session display=:N port=P password=W passwd_file=F xauthority=A run_pid=R xvfb_pid=X \
#     wm_pid=O x11vnc_pid=V program_pid=Q
#
# AUTO_RUN_PROGRAM=/path/to/Auto ./run.sh  starts that binary as it is: nothing is installed or
# built (the tests use this to start an already built program).
#
#   ./run.sh --web
#
# builds the program as a web page (scripts/web-check.sh --build-only: in a Debian 13 root file
# system made for it, Qt for WebAssembly the first time; needs root or sudo) into build/web/page
# and serves that folder on 127.0.0.1 only, at AUTO_WEB_PORT (8000 unless set; 0: a free one),
# until stopped with Ctrl+C. The address is printed; the folder can as well be copied to any web
# server. AUTO_RUN_PAGE=/path/to/page ./run.sh --web serves that folder as it is, building nothing.
set -euo pipefail
if [[ -n ${AUTO_RUN_PROGRAM:-} && $AUTO_RUN_PROGRAM != /* ]]; then
  AUTO_RUN_PROGRAM=$PWD/$AUTO_RUN_PROGRAM
fi
if [[ -n ${AUTO_RUN_PAGE:-} && $AUTO_RUN_PAGE != /* ]]; then
  AUTO_RUN_PAGE=$PWD/$AUTO_RUN_PAGE
fi
cd "$(dirname "$0")"

if [[ ${1:-} == --web ]]; then
  page=${AUTO_RUN_PAGE:-}
  if [[ -z $page ]]; then
    scripts/deps.sh --stage web
    scripts/web-check.sh --build-only
    page=build/web/page
  fi
  command -v python3 >/dev/null || { echo "run.sh: python3 is missing (scripts/deps.sh --stage web)" >&2; exit 1; }
  port=${AUTO_WEB_PORT:-8000}
  # Python's own web server, bound to this machine alone; it names the port it took, and the
  # page's address follows from that.
  if [[ $port == 0 ]]; then
    echo "run.sh: serving $page on 127.0.0.1 only, as Auto.html at the port named below (Ctrl+C ends it)"
  else
    echo "run.sh: Auto im Browser: http://127.0.0.1:$port/Auto.html (only from this machine; Ctrl+C ends it)"
  fi
  exec python3 -u -m http.server --bind 127.0.0.1 --directory "$page" "$port"
fi

headless=false
if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
  headless=true
fi

if [[ -n ${AUTO_RUN_PROGRAM:-} ]]; then
  program=$AUTO_RUN_PROGRAM
else
  if $headless; then
    scripts/deps.sh --run x11vnc xvfb x11-utils openbox
  else
    scripts/deps.sh --run
  fi
  cmake --preset app >/dev/null
  cmake --build --preset app
  program=build/app/Auto
fi

if ! $headless; then
  exec "$program" "$@"
fi

fail() {
  echo "run.sh: $*" >&2
  exit 1
}

for tool in Xvfb xdpyinfo xprop openbox x11vnc; do
  command -v "$tool" >/dev/null ||
    fail "$tool is missing (scripts/deps.sh --run x11vnc xvfb x11-utils openbox)"
done

# The password, the display cookie and the logs live in a directory only this user can read.
runtime_parent=${XDG_RUNTIME_DIR:-}
if [[ -n $runtime_parent && -d $runtime_parent && -w $runtime_parent ]]; then
  state_dir=$(mktemp -d "$runtime_parent/auto-vnc.XXXXXX")
else
  state_dir=$(mktemp -d -t auto-vnc.XXXXXX)
fi
chmod 0700 "$state_dir"

# Only what this script started is ended, by the process IDs it kept, the program first so that
# it never outlives its display.
program_pid='' x11vnc_pid='' wm_pid='' xvfb_pid=''
# shellcheck disable=SC2317  # called from the exit trap
stop() {
  local pid deadline
  for pid in "$@"; do
    [[ -n $pid ]] || continue
    kill "$pid" 2>/dev/null || continue
    deadline=$((SECONDS + 5))
    while kill -0 "$pid" 2>/dev/null && ((SECONDS < deadline)); do
      sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
}
# shellcheck disable=SC2317  # the exit trap
cleanup() {
  stop "$program_pid" "$x11vnc_pid" "$wm_pid" "$xvfb_pid"
  rm -rf "$state_dir"
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# Polls a command until it succeeds, for at most $1 seconds, while process $2 still lives.
wait_until() {
  local seconds=$1 pid=$2 deadline
  shift 2
  deadline=$((SECONDS + seconds))
  until "$@"; do
    kill -0 "$pid" 2>/dev/null || return 1
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}
# shellcheck disable=SC2317  # called through wait_until
has_line() { grep -q "$1" "$2" 2>/dev/null; }
# shellcheck disable=SC2317  # called through wait_until
manages() { xprop -display "$1" -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

# A wildcard MIT-MAGIC-COOKIE-1 entry in the Xauthority format (family 0xffff, empty address and
# display number, so it fits whichever display number the server picks): without it the server
# would take any local client, and anybody on this machine could work the program past the VNC
# password.
xauthority=$state_dir/Xauthority
(
  umask 077
  {
    printf '\xff\xff\x00\x00\x00\x00\x00\x12MIT-MAGIC-COOKIE-1\x00\x10'
    head -c 16 /dev/urandom
  } >"$xauthority"
)
export XAUTHORITY=$xauthority

# The server picks a free display number itself and writes it to the descriptor; probing for a
# free number first would race with any other server starting meanwhile. -noreset: by default
# the server resets when its last client leaves, as the first check does, and refuses
# connections meanwhile.
Xvfb -displayfd 3 -auth "$xauthority" -noreset -screen 0 1024x768x24 -nolisten tcp \
  3>"$state_dir/display" >"$state_dir/Xvfb.log" 2>&1 &
xvfb_pid=$!
if ! wait_until 30 "$xvfb_pid" has_line '^[0-9][0-9]*$' "$state_dir/display"; then
  cat "$state_dir/Xvfb.log" >&2
  fail "the virtual X server did not start"
fi
display=:$(<"$state_dir/display")
if ! wait_until 30 "$xvfb_pid" xdpyinfo -display "$display" >/dev/null 2>&1; then
  cat "$state_dir/Xvfb.log" >&2
  fail "the virtual X server on $display does not answer"
fi

# Without a window manager the window has no title bar, and a VNC user could not close it. Its
# log goes with the rest instead of into the user's cache. openbox claims the screen before its
# start is over, and a window mapped meanwhile can stay unmanaged (tests/e2e/privatesession.py,
# start_openbox): the program starts once openbox has run its --startup command, right before
# its event loop.
DISPLAY=$display XDG_CACHE_HOME=$state_dir openbox --sm-disable \
  --startup "touch $(printf '%q' "$state_dir/openbox-started")" >"$state_dir/openbox.log" 2>&1 &
wm_pid=$!
if ! wait_until 30 "$wm_pid" test -e "$state_dir/openbox-started" ||
  ! manages "$display"; then
  cat "$state_dir/openbox.log" >&2
  fail "the window manager did not start on $display"
fi

# VNC authentication uses the first 8 characters only; 6 random bytes make 8 base64 characters.
password=$(head -c 6 /dev/urandom | base64 | tr '+/' '-_')
passwd_file=$state_dir/vncpasswd
# Given on standard input rather than as an argument, the password never shows in the process
# list; the last line confirms writing the file.
(
  umask 077
  printf '%s\n%s\ny\n' "$password" "$password" |
    x11vnc -storepasswd "$passwd_file" >/dev/null 2>&1
) || fail "x11vnc could not store the password"
[[ $(stat -c %a "$passwd_file") == 600 ]] || fail "$passwd_file is not private"

# -autoport takes the first port from 5900 on that it can bind, and reports it on standard
# output once it listens: no other server can take it in between.
x11vnc -display "$display" -rfbauth "$passwd_file" -localhost -autoport 5900 -forever -shared \
  -o "$state_dir/x11vnc.log" >"$state_dir/x11vnc.out" 2>&1 &
x11vnc_pid=$!
if ! wait_until 30 "$x11vnc_pid" has_line '^PORT=' "$state_dir/x11vnc.out"; then
  cat "$state_dir/x11vnc.out" "$state_dir/x11vnc.log" >&2 2>/dev/null || true
  fail "the VNC server did not start"
fi
port=$(sed -n 's/^PORT=//p' "$state_dir/x11vnc.out" | head -n 1)

# A background job, so that a signal to this script reaches the trap while it waits.
DISPLAY=$display "$program" "$@" &
program_pid=$!

echo "Auto runs on the virtual display $display, served over VNC on 127.0.0.1:$port only."
echo "VNC password for this run: $password"
echo "From another machine: ssh -L $port:127.0.0.1:$port ${USER:-$(id -un)}@${HOSTNAME:-this-host}"
echo "then connect a VNC viewer to localhost:$port and give it the password."
echo "Close the window, or press Ctrl+C here, to stop."
echo "vnc-session display=$display port=$port password=$password passwd_file=$passwd_file" \
  "xauthority=$xauthority run_pid=$$ xvfb_pid=$xvfb_pid wm_pid=$wm_pid x11vnc_pid=$x11vnc_pid" \
  "program_pid=$program_pid"

status=0
wait "$program_pid" || status=$?
program_pid=''
exit "$status"
