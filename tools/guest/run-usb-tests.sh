#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
#
# SPDX-License-Identifier: MIT

# Runs the release build's tests of a machine with only USB serial devices, in the guest of
# run-in-guest.sh with GUEST_HARDWARE=usb: closing on the CDC-ACM board, whose driver counts its
# output in whole buffers, then the real program on a USB adapter and on the board, each made
# port 1 by the README's step; and prints the boot's time. Skipped (status 77, tools/step.sh),
# with the reason, where QEMU cannot run.
set -euo pipefail
cd "$(dirname "$0")/../.."

started=$SECONDS
status=0
GUEST_HARDWARE=usb GUEST_TIMEOUT=${GUEST_TIMEOUT:-400} tools/guest/run-in-guest.sh tools/guest/usb-adapters.sh sh -c '
    status=0
    TEST_SERIAL_LINE=/dev/ttyACM0:/dev/ttyGS0 QT_QPA_PLATFORM=offscreen build/tests/tst_realdriver ||
        status=1
    xvfb-run -a -s "-screen 0 1024x768x24" build/tests/tst_usbadapter || status=1
    exit $status' ||
    status=$?
echo "guest: the tests on a USB adapter and a CDC-ACM board took $((SECONDS - started)) s" >&2
exit "$status"
