#!/bin/sh

# SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
#
# SPDX-License-Identifier: MIT

# Runs a command as a screen reader's desktop has it: on a private D-Bus session with an AT-SPI
# bus, which Qt joins (QT_LINUX_ACCESSIBILITY_ALWAYS_ON stands in for a running screen reader).
# Where no bus can be had, says why and exits 77, which CTest counts as skipped.
# Usage: tests/on-accessibility-bus.sh COMMAND [ARGUMENT...]
set -eu

launcher=/usr/libexec/at-spi-bus-launcher
for tool in dbus-run-session "$launcher"; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed (Debian's dbus-daemon and at-spi2-core)"
        exit 77
    fi
done

# The bus launcher puts its socket in the runtime directory (with none, in ~/.cache/at-spi): one of
# its own, so that two such sessions at once, as CTest runs them in parallel, do not take each
# other's bus. The launcher is ended, and waited for, before that directory goes.
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
export XDG_RUNTIME_DIR="$runtime"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
status=0
dbus-run-session -- sh -c '
    "$0" --launch-immediately &
    launched=$!
    status=0
    "$@" || status=$?
    kill "$launched" 2>/dev/null
    wait "$launched"
    exit "$status"' "$launcher" "$@" || status=$?
exit "$status"
