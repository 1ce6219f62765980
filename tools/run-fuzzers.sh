#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
#
# SPDX-License-Identifier: MIT

# Builds the fuzz targets with clang (the fuzz preset, build-fuzz/) and runs their tests: each
# target's corpus replayed, then each target fuzzing for FUZZ_SECONDS (60), side by side. Where
# clang or its libFuzzer is missing, it says so and skips (status 77, tools/step.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/step.sh fuzzers

command -v clang++ >/dev/null ||
    skipStep "clang++ is not installed (tools/install-packages.sh installs it)"
cmake --preset fuzz -DFUZZ_SECONDS="${FUZZ_SECONDS:-60}" >/dev/null
grep -q '^LINKS_LIBFUZZER:INTERNAL=1$' build-fuzz/CMakeCache.txt ||
    skipStep "clang++ does not link -fsanitize=fuzzer (libclang-rt-dev is missing)"
cmake --build --preset fuzz
ctest --preset fuzz
