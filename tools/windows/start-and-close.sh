#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
#
# SPDX-License-Identifier: MIT

# Given to wine-on-pty-port.sh as its WINE (through run-under-wine.sh), so it runs inside the
# loopback plug's namespace, in the prefix that script chose, under xvfb-run: starts the installed
# program, waits until its window (Form1) is shown, closes it with Alt+F4 as a user would, and
# exits with the program's status.
# WINEPATH is dropped: the installed program must find its DLLs beside itself, as on Windows.
unset WINEPATH
/usr/lib/wine/wine64 "$@" &
program=$!
windows=$(mktemp)
trap 'rm -f "$windows"' EXIT
timeout 60 xdotool search --sync --onlyvisible --name '^Form1$' >"$windows" &
finder=$!

# A program that cannot start (a DLL missing) ends at once: no need to wait the full minute.
wait -n $program $finder
window=$(head -n 1 "$windows")
if [ -z "$window" ]; then
    if kill -0 $program 2>/dev/null; then
        echo "start-and-close: no window named Form1 within 60 s" >&2
        kill $program
    else
        wait $program
        echo "start-and-close: the program ended with status $? before showing its window" >&2
    fi
    kill $finder 2>/dev/null
    exit 1
fi
echo "start-and-close: window $window is shown" >&2
xdotool windowfocus --sync "$window" key alt+F4
# A program that ignores the close is stopped, and the check fails on its status.
(sleep 30 && kill $program 2>/dev/null) &
watchdog=$!
wait $program
status=$?
kill $watchdog 2>/dev/null
exit $status
