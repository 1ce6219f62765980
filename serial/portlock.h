// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QString>
#include <QStringList>

// The lock files that programs using a serial device leave in the system's lock directories
// (/var/lock/LCK..ttyS0), read before Qt takes its own: Qt takes over, as stale, a lock file that
// is not in its own format (the UUCP format of minicom and lockdev, a PID in ten characters and a
// newline) and any lock older than 30 s, even while its program runs and holds the device. Those
// directories are writable by every user, and Qt reads a lock's first line whole, however long,
// after an open that waits: only a small regular file is read here, and Qt never meets anything
// else, because the port is refused first.
namespace portlock {

// Why the port must be refused because of what lies in the lock directories, for the user: a
// running program other than this one holds a lock ("lock file ... held by process N"), or a file
// there under the lock's name cannot be read as a lock (a FIFO, a link, a directory, a device, a
// file too large or unreadable), so whether the port is in use cannot be told. Empty when nothing
// stands in the way; a lock of a program that no longer runs is left for Qt to take over. Windows
// keeps no lock files: always empty there.
QString otherHolder(const QString &device);

// The lock file of `device` in one lock directory.
QString lockFilePath(const QString &directory, const QString &device);

#ifdef Q_OS_UNIX
// otherHolder() over these directories, in this order.
QString otherHolderIn(const QStringList &directories, const QString &device);
#endif

} // namespace portlock
