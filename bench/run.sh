#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
#
# SPDX-License-Identifier: MIT

# Builds the program and the bench with the release preset, then measures the program against a
# bare window with the same form, fonts and port, and prints the table bench/README.md carries
# (progress goes to stderr). Every window runs under a virtual X server with a pseudo-terminal
# standing at port 1; the machine's own port is never opened.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-packages.sh >&2
cmake --preset release >&2
cmake --build --preset release --target window-bench at-port-one >&2

# Without a runtime directory Qt warns on every start, into the middle of the table.
runtime_dir="$(mktemp -d)"
trap 'rm -rf "$runtime_dir"' EXIT

cpu="$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)"
system="$(. /etc/os-release && echo "$PRETTY_NAME")"
echo "Measured $(date +%F) on $cpu, $(nproc) cores, $system, Qt $(qtpaths6 --qt-version), by \`bench/run.sh\`:"
echo
XDG_RUNTIME_DIR="$runtime_dir" xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
    build/bench/window-bench
# A screen reader's questions, on an AT-SPI bus of a session of their own: the last rows. The bus's
# registry, started by D-Bus, writes a line of its own to standard output.
tests/on-accessibility-bus.sh xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
    /usr/bin/python3 bench/screenreaderbench.py build/tests/at-port-one build/app/serial-text-exchange |
    grep '^|' 
