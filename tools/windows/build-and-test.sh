#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
#
# SPDX-License-Identifier: MIT

# Cross-builds the Windows program on Debian 12 with mingw-w64 against the prebuilt Qt for Windows
# in ../shared/windows/ (beside the clone), packs the zip and the installer, and tests them under
# Debian 13's Wine 10 (tools/windows/test-under-wine.sh), in the Debian 13 system that
# tools/debian13/root.sh makes: a private mount namespace with its own /dev, where port 1 and every
# other serial device Wine could take as a COM port is a stand-in. The Linux build's loopback plug,
# modem-line fixture and end-to-end test are built first: the Wine tests use them there.
# Without the Qt archive, or where root, namespaces or debootstrap are refused, says so and skips
# (status 77, tools/step.sh), after building and packing where it can.
set -euo pipefail
cd "$(dirname "$0")/../.."
source tools/step.sh windows
source tools/debian13/root.sh

qtArchive=../shared/windows/qt-6.4.2-mingw-w64-x86_64.tar.xz
[ -f "$qtArchive" ] || skipStep "it needs Qt 6.4.2 for mingw-w64 at $qtArchive" \
    "(see ../shared/windows/README.md), and there is none"

unpackQt() {
    # Unpacked again only when the archive changed; ../shared itself is never written to.
    mkdir -p build-windows
    if [ ! -f build-windows/qt-mingw/.unpacked ] || [ "$qtArchive" -nt build-windows/qt-mingw/.unpacked ]; then
        rm -rf build-windows/qt-mingw
        tar -xJf "$qtArchive" -C build-windows
        touch build-windows/qt-mingw/.unpacked
    fi
}

packageForWindows() {
    rm -rf build-windows/package
    nice cpack --config build-windows/CPackConfig.cmake -B build-windows/package
    stat -c 'windows: %n is %s bytes' build-windows/package/*.zip build-windows/package/*.exe >&2
}

testsSkipped() {
    skipStep "built and packed, not tested: Wine runs only in the Debian 13 system, and $*"
}

makeRoot() {
    local failure
    failure=$(makeDebian13Root) || testsSkipped "$failure"
}

[ -f build/CMakeCache.txt ] || step cmake --preset release
step nice cmake --build --preset release --target loopback-plug pty-modem-lines tst_endtoend
step unpackQt
step cmake --preset windows
step nice cmake --build --preset windows
# The zip and the installer.
step packageForWindows

refusal=$(debian13Refusal)
[ -z "$refusal" ] || testsSkipped "$refusal"
if ! refusal=$(build/tools/loopback-plug /bin/true 2>&1 >/dev/null); then
    case $refusal in
    *"not possible on this system: "*) testsSkipped "Wine may run only in a private mount namespace. $refusal" ;;
    *) echo "$refusal" >&2; exit 1 ;;
    esac
fi
step makeRoot
step runInDebian13Root "$PWD/tools/windows/test-under-wine.sh"
