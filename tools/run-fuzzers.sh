#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
#
# SPDX-License-Identifier: MIT

# Builds the fuzz targets with clang (the fuzz preset, build-fuzz/) and runs their tests: each
# target's corpus replayed, then each target fuzzing for FUZZ_SECONDS (60), side by side. Where
# clang or its libFuzzer is missing, it says so and stops without failing.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v clang++ >/dev/null; then
    echo "run-fuzzers: skipped: clang++ is not installed (tools/install-packages.sh installs it)" >&2
    exit 0
fi
cmake --preset fuzz -DFUZZ_SECONDS="${FUZZ_SECONDS:-60}" >/dev/null
if ! grep -q '^LINKS_LIBFUZZER:INTERNAL=1$' build-fuzz/CMakeCache.txt; then
    echo "run-fuzzers: skipped: clang++ does not link -fsanitize=fuzzer (libclang-rt-dev is missing)" >&2
    exit 0
fi
cmake --build --preset fuzz
ctest --preset fuzz
