#!/usr/bin/env bash
# Runs a Windows program under Wine, never outside a private mount namespace with a
# pseudo-terminal at /dev/ttyS0: Wine opens COM1 as /dev/ttyS0, which may be the machine's console.
# The loopback plug makes that namespace (and refuses to run anything where it cannot). Each run
# starts its own wineserver inside it and ends it, so no later run reaches a server that sees
# another namespace's port; runs must therefore not overlap.
#   tools/windows/run-under-wine.sh PROGRAM.exe [ARGS...]      (also: wineboot --init)
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
windowsBuild=${WINDOWS_BUILD_DIR:-$repo/build-windows}
plug=${LOOPBACK_PLUG:-$repo/build/tools/loopback-plug}
wine=${WINE:-/usr/lib/wine/wine64}
wineserver=${WINESERVER:-/usr/lib/wine/wineserver}

[ -x "$plug" ] || { echo "run-under-wine: $plug is not built" >&2; exit 125; }

# Only this build's own prefix, never the user's.
export WINEPREFIX=$windowsBuild/wineprefix
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEDEBUG=${WINEDEBUG:--all}
# The Qt and MinGW runtime DLLs, for programs run from the build folder.
qtBin=$windowsBuild/qt-mingw/bin
export WINEPATH="Z:${qtBin//\//\\};Z:\\usr\\lib\\gcc\\x86_64-w64-mingw32\\12-posix;Z:\\usr\\x86_64-w64-mingw32\\lib"

inNamespace='"$0" "$@"; status=$?; "$WINESERVER_PATH" -k 2>/dev/null; exit $status'
export WINESERVER_PATH=$wineserver
exec "$plug" /bin/sh -c "$inNamespace" "$wine" "$@"
