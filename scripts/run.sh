#!/usr/bin/env bash
# Sets up a Debian 12 machine for the program, builds it into build-run/ and starts it. The program
# reads db1.mdb from its working directory: the one in the folder this is started from when there
# is one, otherwise the bundled sample dictionary. It is a window, so it needs a graphical session;
# without one, everything is built and the program is not started.
#
# build-run/ then holds what the README's next steps use: mkdict (build-run/tools/mkdict/mkdict),
# `cmake --install build-run` and `cpack --config build-run/CPackConfig.cmake`. The tests build
# into build/ (scripts/test.sh).
set -euo pipefail
here=$(pwd)
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/deps.sh run
cmake -S . -B build-run -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF -DBUILD_BENCHMARKS=OFF
cmake --build build-run -j"$(nproc)"
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: built in $top/build-run; no graphical session here (neither DISPLAY nor WAYLAND_DISPLAY" \
    "is set), so the program is not started: run this again from a desktop's terminal" >&2
  exit 1
fi
if [ -f "$here/db1.mdb" ]; then
  cd "$here"
else
  cd "$top/build-run/sample"
fi
exec "$top/build-run/app/dazediv-izovoruviz"
