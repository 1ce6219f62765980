// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <functional>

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

// This program's own lock on a device, made where Qt takes its own before Qt takes it, so that a
// lock another program makes after otherHolder() looked is never taken over: that program finds
// this one, a running program's, and keeps off; and one made before this one stops it. Qt then
// takes its lock by replacing this one, which it reads as stale (the UUCP format names no
// program). Nothing on Windows.
class OwnLock
{
public:
    // Makes the lock, unless a file lies there already. The refusal, worded as otherHolder()'s,
    // when that file refuses the port; empty when the lock was made, and when what lies there is
    // left for Qt to take over (a lock of a program that has ended).
    QString take(const QString &device);

    // Lets go of the port through `close`, which releases Qt's lock by removing its file by name:
    // a lock that no longer holds this program's PID (another program's, which replaced this
    // one's while the port was held) is kept as it is. A lock of this program's own that Qt
    // never replaced, because the port failed to open, is removed.
    void release(const std::function<void()> &close);

#ifdef Q_OS_UNIX
    // take() with Qt's choice among these directories.
    QString takeIn(const QStringList &directories, const QString &device);
#endif

private:
    // Where Qt takes its lock; and the file this made there, until Qt replaces it (inode 0: none).
    QString path;
    quint64 madeDevice = 0;
    quint64 madeInode = 0;
};

#ifdef Q_OS_UNIX
// The directories Qt looks for a device's lock file in, in its order, the temporary directory
// last: otherHolder() reads every one of them, and Qt takes its own lock in one.
QStringList systemLockDirectories();

// otherHolder() over these directories, in this order.
QString otherHolderIn(const QStringList &directories, const QString &device);

// The PID a lock names on its first line, as both formats write it: after the spaces that pad it
// to ten characters (UUCP), or alone on its line (Qt, whose next lines name the program and the
// host). 0 where the line holds anything else: a sign, a space after it, a number beyond a pid_t.
qint64 pidIn(QByteArrayView contents);

// Where Qt takes its lock on `device` among these directories: in the first that can be read and
// already holds one or can be written to. Empty where there is none, and Qt refuses the port.
QString qtLockFileIn(const QStringList &directories, const QString &device);
#endif

} // namespace portlock
