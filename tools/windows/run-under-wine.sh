#!/usr/bin/env bash
# Runs a Windows program under Wine inside the loopback plug's private mount namespace, where a
# pseudo-terminal stands at /dev/ttyS0 (Wine's COM1), and ends the wineserver it started there.
# The plug refuses to run anything where it cannot make that namespace. Runs must not overlap.
#   tools/windows/run-under-wine.sh PROGRAM.exe [ARGS...]      (also: wineboot --init)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
plug=${LOOPBACK_PLUG:-$here/../../build/tools/loopback-plug}
[ -x "$plug" ] || { echo "run-under-wine: $plug is not built" >&2; exit 125; }

inNamespace='"$0" "$@"; status=$?; WINEDEBUG=-all "$0" --end-server; exit $status'
exec "$plug" /bin/bash -c "$inNamespace" "$here/wine-on-pty-port.sh" "$@"
