#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
#
# SPDX-License-Identifier: MIT

# Starts a Windows program under Wine in the Windows build's own prefix, as this process (so the
# program's windows carry its process id). Wine's COM1 is /dev/ttyS0, which on a machine may be the
# console or a real port, so this runs only inside a private mount namespace where something else
# stands there: the loopback plug's pseudo-terminal (tools/windows/run-under-wine.sh) or a test's.
# Wine makes COM2, COM3 ... of the other serial devices it finds, so none of them may be a real one
# either: the tests run Wine in the Debian 13 system (tools/windows/test-under-wine.sh), whose /dev
# has no other.
#   wine-on-pty-port.sh PROGRAM.exe [ARGS...]       (also: wineboot --init, reg add ...)
#   wine-on-pty-port.sh --end-server                ends this prefix's wineserver
# WINDOWS_BUILD_DIR chooses another build folder (and so prefix); WINE, a program to run in wine's
# place with the same environment (as check-installer.sh's start-and-close.sh and wine-then-wait.sh);
# PTY_MODEM_LINES, the test fixture that gives pseudo-terminals modem lines
# (tools/ptymodemlines.cpp), preloaded into wine and wineserver.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
windowsBuild=${WINDOWS_BUILD_DIR:-$repo/build-windows}
wine=${WINE:-/usr/lib/wine/wine64}
wineserver=${WINESERVER:-/usr/lib/wine/wineserver}

# Major 4 is the serial ports and virtual consoles, 5 the console and /dev/tty, 166 USB modems
# (ttyACM) and 188 USB serial adapters (ttyUSB).
if ! major=$(stat -L -c %t /dev/ttyS0) || [ $((16#$major)) -eq 4 ] || [ $((16#$major)) -eq 5 ]; then
    echo "wine-on-pty-port: /dev/ttyS0 is this machine's own; not starting Wine" >&2
    exit 125
fi
for device in /dev/ttyS* /dev/ttyUSB* /dev/ttyACM*; do
    [ -e "$device" ] && [ "$device" != /dev/ttyS0 ] || continue
    case $((16#$(stat -L -c %t "$device"))) in
    4 | 5 | 166 | 188)
        echo "wine-on-pty-port: Wine would take $device, this machine's own, as a COM port;" \
            "not starting Wine" >&2
        exit 125 ;;
    esac
done

# Only this build's own prefix, never the user's.
export WINEPREFIX=$windowsBuild/wineprefix
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEDEBUG=${WINEDEBUG:--all}
# The Qt and MinGW runtime DLLs, for programs run from the build folder (tests/windows.cmake).
windowsPath() {
    echo "Z:${1//\//\\}"
}
export WINEPATH="$(windowsPath "$windowsBuild/qt-mingw/bin");$(windowsPath "$windowsBuild/mingw-runtime")"

if [ "${1:-}" = --end-server ]; then
    "$wineserver" -k 2>/dev/null || true
    exit 0
fi
# A wineserver still running from an earlier program opens devices in that program's namespace,
# not this one: end it (this waits until it is gone) and start one here that ends as soon as its
# last program has ended. Its report of what it held when killed is of no interest.
"$wineserver" -k 2>/dev/null || true
preload=()
[ -z "${PTY_MODEM_LINES:-}" ] || preload=(env "LD_PRELOAD=$PTY_MODEM_LINES")
# (A prefix that does not exist yet is made by wine itself, which then starts its own server.)
[ ! -d "$WINEPREFIX" ] || "${preload[@]}" "$wineserver" --persistent=0 2>/dev/null
exec "${preload[@]}" "$wine" "$@"
