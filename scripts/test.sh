#!/usr/bin/env bash
# Sets up a Debian 12 machine for the tests, builds everything and runs the whole test suite:
# the normal build's tests (gcc; unit, window, desktop under a test X server, packaging), the same
# suite built with clang, the same suite under AddressSanitizer and UndefinedBehaviorSanitizer, a
# short run of the fuzz targets, and the Debian package installed and started (removed again
# afterwards). The sources must be formatted as .clang-format says; warnings are errors in every
# build here.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh test
if [ -f tests/node/package.json ]; then
  npm ci --prefix tests/node --no-audit --no-fund --loglevel=error
fi
bash scripts/format-check.sh
jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWARNINGS_AS_ERRORS=ON
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

cmake --preset clang
cmake --build --preset clang -j"$jobs"
ctest --preset clang -j"$jobs"

bash scripts/asan.sh
bash scripts/fuzz-smoke.sh
bash scripts/package-test.sh build --remove
