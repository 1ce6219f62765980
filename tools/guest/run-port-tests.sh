#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
#
# SPDX-License-Identifier: MIT

# Runs the port-layer, window and end-to-end tests of the release build on the kernel's own serial
# driver: in the guest of run-in-guest.sh, the program's port at ttyS0 and the far end at ttyS1, and
# prints the step's time. The end-to-end test starts the real program, which opens ttyS0 itself
# there, on a display of its own. Skipped (status 77, tools/step.sh), with the reason, where QEMU
# cannot run.
set -euo pipefail
cd "$(dirname "$0")/../.."

started=$SECONDS
status=0
tools/guest/run-in-guest.sh sh -c '
    export TEST_SERIAL_LINE=/dev/ttyS0:/dev/ttyS1 QT_QPA_PLATFORM=offscreen
    status=0
    build/tests/tst_serialcontrol || status=1
    build/tests/tst_realdriver || status=1
    build/tests/tst_form1 || status=1
    env -u QT_QPA_PLATFORM xvfb-run -a -s "-screen 0 1024x768x24" build/tests/tst_endtoend ||
        status=1
    exit $status' ||
    status=$?
echo "guest: the port, window and end-to-end tests on two emulated UARTs took $((SECONDS - started)) s" >&2
exit "$status"
