#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
#
# SPDX-License-Identifier: MIT

# Runs the port-layer and window tests of the release build on the kernel's own serial driver: in the guest of
# run-in-guest.sh, the program's port at ttyS0 and the far end at ttyS1, and prints the step's time.
# Skipped, with the reason, where QEMU cannot run.
set -euo pipefail
cd "$(dirname "$0")/../.."

started=$SECONDS
status=0
tools/guest/run-in-guest.sh sh -c '
    export TEST_SERIAL_LINE=/dev/ttyS0:/dev/ttyS1 QT_QPA_PLATFORM=offscreen
    build/tests/tst_serialcontrol && build/tests/tst_realdriver && build/tests/tst_form1' ||
    status=$?
echo "guest: the port and window tests on two emulated UARTs took $((SECONDS - started)) s" >&2
[ "$status" -eq 77 ] && exit 0
exit "$status"
