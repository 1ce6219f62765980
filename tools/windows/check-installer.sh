#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
#
# SPDX-License-Identifier: MIT

# Checks the Windows installer under Wine as a user would meet it: a silent install (/S) for all
# users, the installed program started from where the installer put it (its DLLs found beside it,
# not through the build's paths) until its window shows, then a silent uninstall that must leave
# no file, Start-menu entry or registry key (Add/Remove Programs) behind. The program's icon and version,
# as Explorer shows them, are read back from the installed .exe.
# Every Wine process runs through run-under-wine.sh, inside the loopback plug's namespace, in a
# prefix of its own under BUILD_DIR/package-check (WINDOWS_BUILD_DIR for wine-on-pty-port.sh).
# Usage: tools/windows/check-installer.sh BUILD_DIR   (after `cpack -B BUILD_DIR/package`)
set -euo pipefail

[ $# -eq 1 ] || { echo "usage: $0 BUILD_DIR" >&2; exit 2; }
build=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
runUnderWine=$here/run-under-wine.sh

fail() {
    echo "check-installer: $*" >&2
    exit 1
}

installers=("$build"/package/serial-text-exchange-*-win64.exe)
if [ ${#installers[@]} -ne 1 ] || [ ! -f "${installers[0]}" ]; then
    fail "no single installer in $build/package: ${installers[*]}"
fi
installer=${installers[0]}

export WINDOWS_BUILD_DIR=$build/package-check
prefix=$WINDOWS_BUILD_DIR/wineprefix
installDirectory="$prefix/drive_c/Program Files/serial-text-exchange"
startMenu="$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/序列埠文字收發"
shortcut=$startMenu/序列埠文字收發.lnk

# What the prefix holds, less Windows' own folders and the temporary folders (where the
# uninstaller leaves the copy of itself that Windows removes at the next restart).
prefixFiles() {
    (cd "$prefix/drive_c" &&
        find . -path ./windows -prune -o -path '*/Temp' -prune -o -print | sort)
}
uninstallEntry() {
    grep -a -i -F 'CurrentVersion\\Uninstall\\serial-text-exchange]' "$prefix/system.reg"
}

# A prefix that an earlier, failed check left with the program in it is made afresh.
if [ -e "$installDirectory" ] || [ ! -f "$prefix/.prepared" ]; then
    rm -rf "$WINDOWS_BUILD_DIR"
    mkdir -p "$WINDOWS_BUILD_DIR"
    "$runUnderWine" wineboot --init
    touch "$prefix/.prepared"
fi
before=$(prefixFiles)

WINE=$here/wine-then-wait.sh "$runUnderWine" "$installer" /S || fail "the installer failed"
[ -f "$installDirectory/bin/serial-text-exchange.exe" ] ||
    fail "nothing installed in $installDirectory"
[ -f "$installDirectory/Uninstall.exe" ] || fail "no uninstaller in $installDirectory"
[ -f "$shortcut" ] || fail "no Start-menu shortcut at $shortcut"
grep -a -q 'serial-text-exchange\.exe' "$shortcut" || fail "$shortcut does not point to the program"
uninstallEntry >/dev/null || fail "no entry in Add/Remove Programs"

# The icon, name and version Explorer shows for the program, read back from its resources; the
# name as windres writes UTF-16 (序列埠文字收發), so that a wrong code page in the .rc shows here.
version=$(basename "$installer" | sed -E 's/^serial-text-exchange-(.*)-win64\.exe$/\1/')
resources=$(x86_64-w64-mingw32-windres -i "$installDirectory/bin/serial-text-exchange.exe" -O rc)
for line in '/* RT_GROUP_ICON */' \
    'VALUE "ProductName", L"\x5e8f\x5217\x57e0\x6587\x5b57\x6536\x767c"' \
    "VALUE \"ProductVersion\", \"$version\"" "FILEVERSION ${version//./, }, 0"; do
    grep -qF "$line" <<<"$resources" || fail "the program's resources lack $line"
done

WINE=$here/start-and-close.sh xvfb-run -a -s '-screen 0 1024x768x24' \
    "$runUnderWine" "$installDirectory/bin/serial-text-exchange.exe" ||
    fail "the installed program did not show its window and close with status 0"

WINE=$here/wine-then-wait.sh "$runUnderWine" "$installDirectory/Uninstall.exe" /S ||
    fail "the uninstaller failed"
[ ! -e "$installDirectory" ] || fail "the uninstaller left $(find "$installDirectory")"
[ ! -e "$startMenu" ] || fail "the uninstaller left $(find "$startMenu")"
! grep -a -i 'serial-text-exchange' "$prefix/system.reg" ||
    fail "the uninstaller left these in the registry"
after=$(prefixFiles)
[ "$before" = "$after" ] ||
    fail "the prefix differs after uninstalling: $(diff <(echo "$before") <(echo "$after"))"

echo "check-installer: $(basename "$installer") installs, starts and uninstalls without a trace"
