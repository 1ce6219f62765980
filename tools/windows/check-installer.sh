#!/usr/bin/env bash
# Installs the Windows installer silently under Wine, starts the installed program and sees its
# window, ends it with 結束, uninstalls silently and checks that nothing is left behind. Runs
# inside the loopback plug's namespace (tools/windows/run-under-wine.sh) on an X display:
#   xvfb-run -a build/tools/loopback-plug /bin/bash tools/windows/check-installer.sh INSTALLER.exe
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
wine=$here/wine-on-pty-port.sh
installer=$(readlink -f "$1")
drive=$here/../../build-windows/wineprefix/drive_c
installed="$drive/Program Files/序列埠文字收發"
shortcut="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/序列埠文字收發/序列埠文字收發.lnk"

fail() {
    echo "check-installer: $*" >&2
    exit 1
}

# Waits up to a minute for a condition, checking twice a second.
within() {
    local tries=120
    until "$@"; do
        ((--tries > 0)) || return 1
        sleep 0.5
    done
}

"$wine" "$installer" /S
[ -f "$installed/bin/serial-text-exchange.exe" ] || fail "the program is not installed"
[ -f "$installed/bin/platforms/qwindows.dll" ] || fail "the platform plugin is not installed"
[ -f "$shortcut" ] || fail "no Start-menu shortcut for all users at $shortcut"

"$wine" 'C:\Program Files\序列埠文字收發\bin\serial-text-exchange.exe' &
program=$!
window=$(xdotool search --sync --onlyvisible --pid "$program" --name '^Form1$' | head -n 1)
# 結束, in the window's client area.
xdotool mousemove --sync --window "$window" 208 116 click 1
wait "$program" || fail "the installed program ended with status $?"
echo "check-installer: the installed program showed its window and ended with status 0" >&2

"$wine" 'C:\Program Files\序列埠文字收發\Uninstall.exe' /S
# The uninstaller runs on from a copy of itself in the temporary folder.
gone() { [ ! -e "$installed" ] && [ ! -e "$(dirname "$shortcut")" ]; }
within gone || fail "files left after uninstalling: $(find "$installed" "$(dirname "$shortcut")" 2>/dev/null)"
echo "check-installer: installed, started and uninstalled without leftovers" >&2
