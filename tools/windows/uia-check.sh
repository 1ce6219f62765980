#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
#
# SPDX-License-Identifier: MIT

# Given to wine-on-pty-port.sh as its WINE (through run-under-wine.sh), so it runs inside the
# loopback plug's namespace, in the prefix that script chose, under xvfb-run: starts the program
# and the UI Automation client (tests/uiacheck.cpp) under the one wineserver of the prefix, and
# exits with the client's status, or 1 where the client passed and the program then failed.
# The client ends the program with 結束; a program still running after a client that failed, or
# 30 s after one that passed, is stopped.
#   WINE=tools/windows/uia-check.sh tools/windows/run-under-wine.sh PROGRAM.exe CLIENT.exe
set -uo pipefail
[ $# -eq 2 ] || { echo "usage: $0 PROGRAM.exe CLIENT.exe" >&2; exit 2; }
started=$SECONDS
/usr/lib/wine/wine64 "$1" &
program=$!
/usr/lib/wine/wine64 "$2"
status=$?
[ "$status" -eq 0 ] || kill "$program" 2>/dev/null
(sleep 30 && kill "$program" 2>/dev/null) &
watchdog=$!
wait "$program"
programStatus=$?
kill "$watchdog" 2>/dev/null
if [ "$status" -eq 0 ] && [ "$programStatus" -ne 0 ]; then
    echo "uia-check: the program ended with status $programStatus" >&2
    status=1
fi
echo "uia-check: $((SECONDS - started)) s" >&2
exit "$status"
