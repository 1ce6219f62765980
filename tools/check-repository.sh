#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
#
# SPDX-License-Identifier: MIT

# Checks the repository itself, before anything is built: every file carries its licence and
# copyright in the REUSE layout, the C++ sources are formatted as .clang-format says, and every
# link of the Markdown files leads to a file or heading of the repository.
set -euo pipefail
cd "$(dirname "$0")/.."

reuse lint

# --Werror turns each difference into an error; the whole list is shown before the run fails.
git ls-files -z -- '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror ||
    { echo "check-repository: format with: clang-format -i FILE..." >&2; exit 1; }
echo "check-repository: the C++ sources are formatted as .clang-format says"

python3 tools/check-links.py
