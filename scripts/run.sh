#!/usr/bin/env bash
# Sets up a Debian 12 machine for the program, builds it and starts it. The program reads
# db1.mdb from its working directory: the one in the folder this is started from when there is
# one, otherwise the bundled sample dictionary.
set -euo pipefail
here=$(pwd)
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/deps.sh run
cmake -S . -B build-run -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF -DBUILD_BENCHMARKS=OFF
cmake --build build-run -j"$(nproc)" --target dazediv-izovoruviz sample_dictionary
if [ -f "$here/db1.mdb" ]; then
  cd "$here"
else
  cd "$top/build-run/sample"
fi
exec "$top/build-run/app/dazediv-izovoruviz"
