// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#include "portlock.h"

#include <QFile>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <unistd.h>
#endif

namespace portlock {

QString lockFilePath(const QString &directory, const QString &device)
{
    // Named as Qt and lockdev name them: the path below /dev, with '/' as '_' (LCK..pts_3).
    QString name = device;
    if (name.startsWith(QLatin1String("/dev/")))
        name.remove(0, 5);
    name.replace(u'/', u'_');
    return directory + QStringLiteral("/LCK..") + name;
}

#ifdef Q_OS_UNIX

namespace {

// Where programs on this system look for each other's locks; Qt takes the first it can use.
const char *const lockDirectories[] = {"/var/lock",         "/etc/locks", "/var/spool/locks",
                                       "/var/spool/uucp",   "/tmp",       "/var/tmp",
                                       "/var/lock/lockdev", "/run/lock"};

// Both formats start with the PID, on a line of its own: the UUCP one pads it to ten
// characters, Qt's follows it with the program's and the host's names.
qint64 lockingProcess(const QString &path)
{
    QFile lock(path);
    if (!lock.open(QIODevice::ReadOnly))
        return 0;
    bool isNumber = false;
    const qint64 pid = lock.readLine(64).trimmed().toLongLong(&isNumber);
    return isNumber && pid > 0 ? pid : 0;
}

bool isRunning(qint64 pid)
{
    // EPERM: it runs, as another user.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

} // namespace

QString otherHolder(const QString &device)
{
    for (const char *directory : lockDirectories) {
        const QString path = lockFilePath(QLatin1String(directory), device);
        const qint64 pid = lockingProcess(path);
        // This process's own lock is Qt's to judge: it refuses a second open of the same device.
        if (pid > 0 && pid != ::getpid() && isRunning(pid))
            return QStringLiteral("lock file %1 held by process %2").arg(path).arg(pid);
    }
    return {};
}

#else

QString otherHolder(const QString &)
{
    return {};
}

#endif

} // namespace portlock
