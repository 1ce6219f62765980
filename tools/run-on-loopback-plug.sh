#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
#
# SPDX-License-Identifier: MIT

# Builds the program and starts it with the loopback plug at port 1: a pseudo-terminal that sends
# back every byte the program writes, so sending and then receiving shows what was sent, with no
# serial hardware at all. The machine's own port 1 is never opened.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-packages.sh
cmake --preset release
cmake --build --preset release --target serial-text-exchange loopback-plug

run=(build/tools/loopback-plug build/app/serial-text-exchange)
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "No desktop session here: running on a virtual X display, where the window is not seen." >&2
    run=(xvfb-run -a "${run[@]}")
fi
exec "${run[@]}"
