#!/usr/bin/env bash
# CI: builds the fuzz target (preset "fuzz": clang, libFuzzer, AddressSanitizer, UBSan; build dir
# build-fuzz) and runs it for a fixed time (FUZZ_SMOKE_SECONDS, 60 by default) on the committed
# corpus and regression fixtures. Fails when the fuzzer finds a crash, a hang or a sanitizer report.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh test
cmake --preset fuzz -DFUZZ_SMOKE_SECONDS="${FUZZ_SMOKE_SECONDS:-60}"
cmake --build --preset fuzz -j"$(nproc)"
ctest --preset fuzz
