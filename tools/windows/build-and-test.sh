#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
#
# SPDX-License-Identifier: MIT

# Cross-builds the Windows program on Debian with mingw-w64 against the prebuilt Qt for Windows in
# ../shared/windows/ (beside the clone), runs its tests under Wine, packs the zip and the installer
# and checks the installer under Wine. Wine runs only inside the loopback plug's private mount
# namespace, so the Linux build's plug is built first.
set -euo pipefail
cd "$(dirname "$0")/../.."

qtArchive=../shared/windows/qt-6.4.2-mingw-w64-x86_64.tar.xz
if [ ! -f "$qtArchive" ]; then
    echo "Windows build skipped: it needs Qt 6.4.2 for mingw-w64 at $qtArchive" \
        "(see ../shared/windows/README.md), and there is none." >&2
    exit 0
fi

step() {
    local started=$SECONDS
    "$@"
    echo "windows: '$*' took $((SECONDS - started)) s" >&2
}

unpackQt() {
    # Unpacked again only when the archive changed; ../shared itself is never written to.
    mkdir -p build-windows
    if [ ! -f build-windows/qt-mingw/.unpacked ] || [ "$qtArchive" -nt build-windows/qt-mingw/.unpacked ]; then
        rm -rf build-windows/qt-mingw
        tar -xJf "$qtArchive" -C build-windows
        touch build-windows/qt-mingw/.unpacked
    fi
}

prepareWinePrefix() {
    [ ! -f build-windows/wineprefix/.prepared ] || return 0
    tools/windows/run-under-wine.sh wineboot --init
    # Qt Test writes to the debugger, not to the console, when it sees no console window, as under
    # Wine. Wine passes no QT_ variable on from Linux, so it is set in the prefix.
    tools/windows/run-under-wine.sh reg add 'HKCU\Environment' /v QT_FORCE_STDERR_LOGGING /d 1 /f
    touch build-windows/wineprefix/.prepared
}

[ -f build/CMakeCache.txt ] || step cmake --preset release
step nice cmake --build --preset release --target loopback-plug tst_endtoend
if ! refusal=$(build/tools/loopback-plug /bin/true 2>&1 >/dev/null); then
    case $refusal in
    *"not possible on this system: "*)
        echo "Windows build skipped: Wine may run only in a private mount namespace. $refusal" >&2
        exit 0 ;;
    *) echo "$refusal" >&2; exit 1 ;;
    esac
fi
step unpackQt
step cmake --preset windows
step nice cmake --build --preset windows
step prepareWinePrefix
step ctest --preset windows

endToEnd() {
    # The Linux test drives the Windows program: it starts the launcher inside its own namespace.
    PROGRAM_UNDER_TEST="$PWD/tools/windows/wine-on-pty-port.sh $PWD/build-windows/serial-text-exchange.exe" \
        xvfb-run -a -s "-screen 0 1024x768x24" build/tests/tst_endtoend
}
step endToEnd

packageForWindows() {
    rm -rf build-windows/package
    nice cpack --config build-windows/CPackConfig.cmake -B build-windows/package
    stat -c 'windows: %n is %s bytes' build-windows/package/*.zip build-windows/package/*.exe >&2
}
# The zip and the installer; the installer is installed, started and uninstalled under Wine.
step packageForWindows
step tools/windows/check-installer.sh build-windows
step tools/windows/run-under-wine.sh --end-server
