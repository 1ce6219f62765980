#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
#
# SPDX-License-Identifier: MIT

# Runs the port-layer, window and end-to-end tests of the release build on the kernel's own serial
# driver: in the guest of run-in-guest.sh, the program's port at ttyS0 and the far end at ttyS1;
# then, in a guest with only USB serial devices, closing on cdc-acm and the real program on a USB
# adapter and a CDC-ACM board; and prints each boot's time. The end-to-end tests start the real
# program, which opens its port 1 itself there, on a display of its own. Skipped, with the reason,
# where QEMU cannot run.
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
[ "$status" -eq 77 ] && status=0

# A machine with only USB serial devices: closing on the CDC-ACM board, whose driver counts its
# output in whole buffers, then the real program on both, each made port 1 by the README's step.
started=$SECONDS
usbStatus=0
GUEST_HARDWARE=usb GUEST_TIMEOUT=${GUEST_TIMEOUT:-400} tools/guest/run-in-guest.sh tools/guest/usb-adapters.sh sh -c '
    status=0
    TEST_SERIAL_LINE=/dev/ttyACM0:/dev/ttyGS0 QT_QPA_PLATFORM=offscreen build/tests/tst_realdriver ||
        status=1
    xvfb-run -a -s "-screen 0 1024x768x24" build/tests/tst_usbadapter || status=1
    exit $status' ||
    usbStatus=$?
echo "guest: the tests on a USB adapter and a CDC-ACM board took $((SECONDS - started)) s" >&2
[ "$usbStatus" -eq 77 ] && usbStatus=0
[ "$status" -ne 0 ] && exit "$status"
exit "$usbStatus"
