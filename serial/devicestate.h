// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QSerialPort>
#include <QString>

#include <optional>

// What the driver says about an open port's device, beyond the errors QSerialPort reports: an
// error is not enough to tell a full output queue from an unplugged device.
namespace devicestate {

// The system's reason when the device behind the port is gone (hung up, unplugged, failing);
// empty while it is still there. `reported` is the error Qt just reported, or NoError.
QString goneReason(const QSerialPort &port, QSerialPort::SerialPortError reported);

// How far the driver's count of the output it holds (outputHeldByDriver()) can be trusted.
enum class HeldOutputCount {
    // A UART, a USB adapter through usb-serial, Windows' driver: the bytes it holds.
    Exact,
    // cdc-acm (USB boards of the CDC-ACM class): every write buffer in flight counts whole,
    // however few bytes it holds, and the count moves only when a whole buffer has gone, which
    // at 9600 bit/s can take longer than the give-up time of closing. It is only an upper bound
    // on what the driver holds, and it reads 0 once the device is unplugged, before the hang-up
    // shows.
    WholeBuffers,
    // A pseudo-terminal: its queue always reads 0, however much its far end has not read.
    None,
};
HeldOutputCount heldOutputCount(const QSerialPort &port);

// The largest buffer a driver that counts WholeBuffers uses: cdc-acm's on a high-speed device,
// 20 of its 512-byte packets. The driver does not tell its own (Linux 6.1 leaves TIOCGSERIAL's
// FIFO size 0).
inline constexpr qint64 largestWholeBuffer = 10'240;

// Output the driver holds apart from Qt's queue, which goes down as the line carries bytes, also
// in the middle of a write that Qt still counts whole (Windows). Nothing once the device is gone:
// the driver has then dropped its queue and no longer tells how much of it reached the device.
std::optional<qint64> outputHeldByDriver(const QSerialPort &port);

// The part of the driver's queue that Qt's bytesToWrite() leaves out: all of it on Linux, none
// on Windows, where Qt counts a write in progress whole until it ends.
std::optional<qint64> outputBeyondQt(const QSerialPort &port);

// Drops what the driver holds, and returns how much that was: exactly what will never reach the
// line, for a close that gives up. 0 where the driver's queue is inside Qt's count.
qint64 dropOutputBeyondQt(const QSerialPort &port);

} // namespace devicestate
