#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
#
# SPDX-License-Identifier: MIT

# Runs a Windows program under Wine inside the loopback plug's private mount namespace, where a
# pseudo-terminal stands at /dev/ttyS0 (Wine's COM1), and ends the wineserver it started there.
# The plug refuses to run anything where it cannot make that namespace. Runs must not overlap.
#   tools/windows/run-under-wine.sh PROGRAM.exe [ARGS...]      (also: wineboot --init)
# With TEST_PORT_PAIR_COUNT=N it also stands up N serial lines for the program: pairs of
# pseudo-terminals joined by socat, linked as COM10/COM11, COM12/COM13, ... in the prefix and named
# in TEST_PORT_PAIRS for the tests' fixture (tests/pseudoterminal_windows.cpp).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
plug=${LOOPBACK_PLUG:-$here/../../build/tools/loopback-plug}
[ -x "$plug" ] || { echo "run-under-wine: $plug is not built" >&2; exit 125; }

portPairs() {
    local count=$1 dosdevices=$2 i side offset path fd
    lines=$(mktemp -d)
    trap 'kill "${socats[@]}" 2>/dev/null; rm -rf "$lines" "${links[@]}"' EXIT
    for ((i = 0; i < count; i++)); do
        socat pty,raw,echo=0,link="$lines/$i-program" pty,raw,echo=0,link="$lines/$i-device" &
        socats+=($!)
    done
    TEST_PORT_PAIRS=
    for ((i = 0; i < count; i++)); do
        for offset in 0 1; do
            side=$([ "$offset" -eq 0 ] && echo program || echo device)
            while [ ! -e "$lines/$i-$side" ]; do sleep 0.05; done
            path=$(readlink -f "$lines/$i-$side")
            # Held open here, so that either end closing its port does not hang up the line.
            exec {fd}<>"$path"
            links+=("$dosdevices/com$((10 + 2 * i + offset))")
            ln -sfn "$path" "${links[-1]}"
        done
        TEST_PORT_PAIRS+="${TEST_PORT_PAIRS:+,}COM$((10 + 2 * i)):COM$((11 + 2 * i))"
    done
    export TEST_PORT_PAIRS
}

socats=()
links=()
if [ -n "${TEST_PORT_PAIR_COUNT:-}" ]; then
    portPairs "$TEST_PORT_PAIR_COUNT" "$here/../../build-windows/wineprefix/dosdevices"
fi

inNamespace='"$0" "$@"; status=$?; WINEDEBUG=-all "$0" --end-server; exit $status'
"$plug" /bin/bash -c "$inNamespace" "$here/wine-on-pty-port.sh" "$@"
