#!/bin/sh

# SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
#
# SPDX-License-Identifier: MIT

# Given to wine-on-pty-port.sh as its WINE (through run-under-wine.sh), so it runs inside the
# loopback plug's namespace, in the prefix that script chose: runs one Windows program, then
# waits until every process of the prefix has ended.
# An NSIS uninstaller hands over to a copy of itself in the temporary folder and returns at once;
# without the wait, the run would end that copy before it has removed anything.
# WINEPATH is dropped: the installed program must find its DLLs beside itself, as on Windows.
unset WINEPATH
/usr/lib/wine/wine64 "$@"
status=$?
/usr/lib/wine/wineserver -w
exit $status
