#!/usr/bin/env bash
# CI: builds the fuzz targets (preset "fuzz": clang, libFuzzer, AddressSanitizer, UBSan; build dir
# build-fuzz) and runs them for a fixed time in all (FUZZ_SMOKE_SECONDS, 60 by default, a third
# each) on the committed corpora and regression inputs. Fails when a fuzzer finds a crash, a hang or
# a sanitizer report.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh test
cmake --preset fuzz -DFUZZ_SMOKE_SECONDS="${FUZZ_SMOKE_SECONDS:-60}"
cmake --build --preset fuzz -j"$(nproc)"
ctest --preset fuzz
