// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QSerialPort>
#include <QString>

// What the driver says about an open port's device, beyond the errors QSerialPort reports: an
// error is not enough to tell a full output queue from an unplugged device.
namespace devicestate {

// The system's reason when the device behind the port is gone (hung up, unplugged, failing);
// empty while it is still there. `reported` is the error Qt just reported, or NoError.
QString goneReason(const QSerialPort &port, QSerialPort::SerialPortError reported);

// Output the line has not carried yet: what waits in Qt's queue and in the driver's.
qint64 unsentOutput(const QSerialPort &port);

// The driver's part of it, which goes down as the line carries bytes, also in the middle of a
// write that Qt still counts whole; 0 where the driver does not say.
qint64 outputHeldByDriver(const QSerialPort &port);

} // namespace devicestate
