#!/usr/bin/env bash
# Runs a command as a client of a weston of its own, nested in the X server on $DISPLAY (weston's x11
# backend, one 800x600 output at the top left of that server's screen), and stops weston afterwards.
#
# Usage: with-weston.sh [--xwayland] -- COMMAND [ARGUMENTS...]
#
# COMMAND runs with WAYLAND_DISPLAY set to weston's socket and XDG_RUNTIME_DIR to a folder of its own;
# DISPLAY stays the outer server's, whose keyboard (its keymap, key presses made there through XTEST
# while weston's window has the focus) is weston's. With --xwayland weston also serves X clients
# through XWayland, whose display is in XWAYLAND_DISPLAY (XWayland itself starts with the first
# client). The exit status is COMMAND's; 2 without running it when weston does not come up.
set -uo pipefail
source "$(cd "$(dirname "$0")" && pwd)/../stop-process.sh"

xwayland=false
while [ $# -gt 0 ]; do
  case $1 in
    --xwayland) xwayland=true; shift ;;
    --) shift; break ;;
    *) echo "with-weston: unknown option $1" >&2; exit 2 ;;
  esac
done
if [ $# -eq 0 ]; then
  echo "usage: with-weston.sh [--xwayland] -- COMMAND [ARGUMENTS...]" >&2
  exit 2
fi

fail() {
  echo "with-weston: cannot start weston: $*" >&2
  [ -f "${work:-}/weston.log" ] && tail -n 15 "$work/weston.log" >&2
  exit 2
}

command -v weston >/dev/null || fail "weston is not installed (Debian package weston)"
$xwayland && ! command -v Xwayland >/dev/null && fail "Xwayland is not installed (Debian package xwayland)"
[ -n "${DISPLAY:-}" ] || fail "no X server in DISPLAY to nest in"

work=$(mktemp -d "${TMPDIR:-/tmp}/with-weston.XXXXXX") || fail "no temporary folder"
chmod 700 "$work"
weston_pid=

cleanup() {
  stop_process "$weston_pid"
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

export XDG_RUNTIME_DIR=$work
options=(--backend=x11-backend.so --socket=wayland-test --width=800 --height=600 --use-pixman --idle-time=0)
$xwayland && options+=(--xwayland)
weston "${options[@]}" >"$work/weston.log" 2>&1 </dev/null &
weston_pid=$!

ready=false
for _ in $(seq 150); do
  kill -0 "$weston_pid" 2>/dev/null || fail "weston exited before it took clients"
  if [ -S "$work/wayland-test" ] && { ! $xwayland || grep -q 'xserver listening on display' "$work/weston.log"; }; then
    ready=true
    break
  fi
  sleep 0.1
done
$ready || fail "weston did not take clients within 15 seconds"
export WAYLAND_DISPLAY=wayland-test
if $xwayland; then
  XWAYLAND_DISPLAY=$(grep -o 'xserver listening on display :[0-9]*' "$work/weston.log" | grep -o ':[0-9]*$' | head -n 1)
  export XWAYLAND_DISPLAY
fi

"$@"
status=$?
exit $status
