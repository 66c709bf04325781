#!/usr/bin/env bash
# Runs a command under an X server of its own and stops the server afterwards, however the command ends.
#
# Usage: with-xorg.sh [--layout LAYOUTS] -- COMMAND [ARGUMENTS...]
#
# The server is Xorg with the dummy video driver (xorg.conf next to this script) on a display number it
# picks itself (-displayfd, so tests running side by side never collide), listening on its local socket
# only. Once it accepts clients the keymap is set with `setxkbmap -layout LAYOUTS` (default "us,ru") and
# COMMAND runs with DISPLAY set to the server. Its exit status is this script's.
#
# When the server cannot start (Xorg, the dummy driver or setxkbmap missing, the server failing)
# the script says why on stderr, with the end of the server's log, and exits 2 without running COMMAND.
# If the script itself is killed, a watchdog stops the server within a second.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/../stop-process.sh"
layouts=us,ru
while [ $# -gt 0 ]; do
  case $1 in
    --layout) layouts=$2; shift 2 ;;
    --) shift; break ;;
    *) echo "with-xorg: unknown option $1" >&2; exit 2 ;;
  esac
done
if [ $# -eq 0 ]; then
  echo "usage: with-xorg.sh [--layout LAYOUTS] -- COMMAND [ARGUMENTS...]" >&2
  exit 2
fi

fail() {
  echo "with-xorg: cannot start the test X server: $*" >&2
  exit 2
}

xorg=$(command -v Xorg) || fail "Xorg is not installed (Debian package xserver-xorg-core)"
command -v setxkbmap >/dev/null || fail "setxkbmap is not installed (Debian package x11-xkb-utils)"
driver_found=false
for dir in /usr/lib/xorg/modules/drivers /usr/lib/*/xorg/modules/drivers; do
  [ -e "$dir/dummy_drv.so" ] && driver_found=true
done
$driver_found || fail "the dummy video driver is not installed (Debian package xserver-xorg-video-dummy)"

work=$(mktemp -d "${TMPDIR:-/tmp}/with-xorg.XXXXXX") || fail "no temporary folder"
mkdir "$work/conf.d"
server=
watchdog=

stop_server() {
  if [ -n "$watchdog" ]; then
    kill "$watchdog" 2>/dev/null
    wait "$watchdog" 2>/dev/null
    watchdog=
  fi
  stop_process "$server"
  server=
}
cleanup() {
  stop_server
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

show_log() {
  echo "--- end of the server's output and log:" >&2
  tail -n 5 "$work/server.out" >&2 2>/dev/null
  grep -E '\((EE|WW)\)' "$work/Xorg.log" 2>/dev/null | grep -v 'fonts/X11\|module \(mouse\|kbd\|libinput\)\|dbus' | tail -n 15 >&2
}

: >"$work/display"
"$xorg" -displayfd 3 -config "$here/xorg.conf" -configdir "$work/conf.d" -noreset -nolisten tcp \
  -logfile "$work/Xorg.log" 3>"$work/display" >"$work/server.out" 2>&1 </dev/null &
server=$!

parent=$$
(
  exec >/dev/null 2>&1 </dev/null
  while kill -0 "$parent" 2>/dev/null; do sleep 1; done
  kill -KILL "$server"
  sleep 1
  rm -rf "$work"
) &
watchdog=$!

display=
for _ in $(seq 150); do
  if ! kill -0 "$server" 2>/dev/null; then
    wait "$server"
    code=$?
    server=
    show_log
    hint=
    # Debian's setuid wrapper (xserver-xorg-legacy) lets only root or a console user start a server.
    [ "$(id -u)" -ne 0 ] && hint="; not root: if the log names the wrapper or console users, run the tests as root"
    fail "Xorg exited with status $code before it accepted clients (see above)$hint"
  fi
  read -r display <"$work/display" 2>/dev/null
  [ -n "$display" ] && break
  sleep 0.1
done
if [ -z "$display" ]; then
  show_log
  fail "Xorg did not accept clients within 15 seconds"
fi
export DISPLAY=":$display"

if ! setxkbmap -layout "$layouts" 2>"$work/setxkbmap.err"; then
  cat "$work/setxkbmap.err" >&2
  fail "setxkbmap -layout $layouts failed on $DISPLAY"
fi

"$@"
status=$?
stop_server
exit $status
