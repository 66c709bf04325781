#!/usr/bin/env bash
# CI: the whole test suite under AddressSanitizer and UndefinedBehaviorSanitizer (preset "asan",
# build dir build-asan; leak suppressions for Qt, fontconfig and dbus in sanitizers.supp).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh test
if [ -f tests/node/package.json ] && [ ! -d tests/node/node_modules ]; then
  npm ci --prefix tests/node --no-audit --no-fund --loglevel=error
fi
jobs=$(nproc)
cmake --preset asan
cmake --build --preset asan -j"$jobs"
ctest --preset asan -j"$jobs"
