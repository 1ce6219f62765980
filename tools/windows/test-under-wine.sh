#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
#
# SPDX-License-Identifier: MIT

# Run by tools/windows/build-and-test.sh inside the Debian 13 system (tools/debian13/root.sh), from
# the work tree bound at its own path: tests the Windows build under Debian 13's Wine 10, after the
# cross-build and the packages were made on the Debian 12 host. Installs what it needs there, runs
# the Windows tests of build-windows/ (CTest, with tools/windows/run-under-wine.sh as emulator), the
# Linux end-to-end test on the program as unpacked from the zip, the UI Automation check on it, and
# the installer check.
# The Linux programs it uses (the loopback plug, the modem-line fixture, tst_endtoend) are the
# host's build in build/.
#
# On a pseudo-terminal Wine cannot read the modem lines, and it then ends every wait for arriving
# bytes as aborted: the tests and the end-to-end test run with the fixture that gives the
# pseudo-terminals modem lines (tools/ptymodemlines.cpp) preloaded into wine and wineserver. The
# installer check runs without it, as a user's machine would.
# Usage: test-under-wine.sh   (in the Debian 13 system; it goes on with --offline itself)
set -euo pipefail
cd "$(dirname "$0")/../.."
source tools/step.sh windows

prepareWinePrefix() {
    [ ! -f build-windows/wineprefix/.prepared ] || return 0
    tools/windows/run-under-wine.sh wineboot --init
    # Qt Test writes to the debugger, not to the console, when it sees no console window, as under
    # Wine. Wine passes no QT_ variable on from Linux, so it is set in the prefix.
    tools/windows/run-under-wine.sh reg add 'HKCU\Environment' /v QT_FORCE_STDERR_LOGGING /d 1 /f
    touch build-windows/wineprefix/.prepared
}

windowsTests() {
    PTY_MODEM_LINES=$PWD/build/tools/libpty-modem-lines.so \
        ctest --test-dir build-windows --output-on-failure
}

# The Linux test drives the program as unpacked from the zip, which it starts through the Wine
# launcher in its own namespace. Its output also goes to a file, where tools/build-and-test.sh
# counts what it skipped.
endToEnd() {
    local unpacked=build-windows/unpacked zips=(build-windows/package/*.zip)
    rm -rf "$unpacked"
    mkdir -p "$unpacked"
    (cd "$unpacked" && cmake -E tar xf "../package/$(basename "${zips[0]}")")
    local programs=("$PWD/$unpacked"/*/bin/serial-text-exchange.exe)
    PTY_MODEM_LINES=$PWD/build/tools/libpty-modem-lines.so \
        PROGRAM_UNDER_TEST="$PWD/tools/windows/wine-on-pty-port.sh ${programs[0]}" \
        xvfb-run -a -s "-screen 0 1024x768x24" build/tests/tst_endtoend \
        -o build-windows/tst_endtoend.txt,txt -o -,txt
}

# What a screen reader on Windows is told, through UI Automation as Wine gives it: the program as
# unpacked from the zip and the client (tests/uiacheck.cpp) started together, on the loopback plug.
uiAutomation() {
    local programs=("$PWD"/build-windows/unpacked/*/bin/serial-text-exchange.exe)
    PTY_MODEM_LINES=$PWD/build/tools/libpty-modem-lines.so WINE=$PWD/tools/windows/uia-check.sh \
        xvfb-run -a -s "-screen 0 1024x768x24" tools/windows/run-under-wine.sh "${programs[0]}" \
        "$PWD/build-windows/uia-check.exe"
}

if [ "${1:-}" != --offline ]; then
    step tools/debian13/install-packages.sh
    # The rest runs in a network namespace of its own: the X servers of xvfb-run listen on abstract
    # Unix sockets too, which belong to the network namespace, not to the file system, and the
    # test's programs would otherwise reach another X server of the same number on this machine.
    exec unshare --net "$0" --offline
fi
step prepareWinePrefix
step windowsTests
step endToEnd
step uiAutomation
step tools/windows/check-installer.sh build-windows
step tools/windows/run-under-wine.sh --end-server
