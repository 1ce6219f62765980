// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QTest>

// What the emulated UARTs of the guest (tools/guest/run-in-guest.sh) cannot show: a test that
// needs it skips there, saying why.
#define SKIP_ON_REAL_DRIVER(line, reason) \
    do {                                  \
        if ((line).onRealDriver())        \
            QSKIP(reason);                \
    } while (false)

// The guest's null modem crosses no modem lines: the program's side never sees the far end go.
#define NULL_MODEM_HIDES_FAR_END "on the emulated null modem the far end closing is not seen"

// The emulated line carries bytes as fast as they come, into QEMU's socket when the far end's
// UART is full: a far end that reads nothing does not stop the line (tst_realdriver holds the
// driver's output instead), and half a megabyte outruns the receiving program.
#define EMULATED_LINE_UNPACED "the emulated line is not paced as a 9600 bit/s line is"
