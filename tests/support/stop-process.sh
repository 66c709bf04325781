# Sourced by the test servers' wrappers (xorg/with-xorg.sh, weston/with-weston.sh).
# stop_process PID: asks the process to end (SIGTERM), gives it five seconds, then kills it, and
# reaps it; nothing when it has already ended or PID is empty.
stop_process() {
  local pid=$1
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid" 2>/dev/null
    for _ in $(seq 50); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  fi
}
