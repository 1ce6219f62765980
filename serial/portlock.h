// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QString>

// The lock files that programs using a serial device leave in the system's lock directories
// (/var/lock/LCK..ttyS0), read before Qt takes its own: Qt takes over, as stale, a lock file that
// is not in its own format (the UUCP format of minicom and lockdev, a PID in ten characters and a
// newline) and any lock older than 30 s, even while its program runs and holds the device.
namespace portlock {

// Which running program, other than this one, holds a lock on `device`, for the user ("lock file
// ... held by process N"); empty when none does. A lock of a program that no longer runs is left
// for Qt to take over. Windows keeps no lock files: always empty there.
QString otherHolder(const QString &device);

// The lock file of `device` in one lock directory.
QString lockFilePath(const QString &directory, const QString &device);

} // namespace portlock
