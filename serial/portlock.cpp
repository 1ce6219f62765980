// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#include "portlock.h"

#ifdef Q_OS_UNIX
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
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

// A lock holds a PID and, in Qt's format, the program's and the host's names and a boot id: far
// less than this. A larger file is no lock, and Qt would read its first line whole.
constexpr qint64 largestLock = 4096;

// Where Qt looks for serial lock files, in its order, with the temporary directory it adds last;
// other programs use the same places.
QStringList systemLockDirectories()
{
    return {QStringLiteral("/var/lock"),
            QStringLiteral("/etc/locks"),
            QStringLiteral("/var/spool/locks"),
            QStringLiteral("/var/spool/uucp"),
            QStringLiteral("/tmp"),
            QStringLiteral("/var/tmp"),
            QStringLiteral("/var/lock/lockdev"),
            QStringLiteral("/run/lock"),
            QStandardPaths::writableLocation(QStandardPaths::TempLocation)};
}

// The PID on the first line, as both formats write it: after the spaces that pad it to ten
// characters (UUCP), or alone on its line (Qt, whose next lines name the program and the host).
// Anything else there, a sign, a space after it, a number beyond a pid_t, is no PID: 0.
pid_t pidIn(const QByteArray &contents)
{
    const qsizetype lineEnd = contents.indexOf('\n');
    qsizetype start = 0;
    while (start < contents.size() && contents.at(start) == ' ')
        ++start;
    const QByteArray line = contents.mid(start, (lineEnd < 0 ? contents.size() : lineEnd) - start);
    constexpr int digitsOfTheLargestPid = std::numeric_limits<pid_t>::digits10 + 1;
    if (line.isEmpty() || line.size() > digitsOfTheLargestPid)
        return 0;
    qint64 pid = 0;
    for (const char digit : line) {
        if (digit < '0' || digit > '9')
            return 0;
        pid = pid * 10 + (digit - '0');
    }
    return pid <= std::numeric_limits<pid_t>::max() ? pid_t(pid) : 0;
}

// A process that has ended but that its parent has not reaped yet (a zombie) still answers
// kill(); its state in /proc, after the name in parentheses that may hold any character, says so.
bool hasEnded(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = status.read(1024);
    const qsizetype nameEnd = line.lastIndexOf(')');
    if (nameEnd < 0 || nameEnd + 2 >= line.size())
        return false;
    const char state = line.at(nameEnd + 2);
    return state == 'Z' || state == 'X';
}

bool isRunning(pid_t pid)
{
    // EPERM: it runs, as another user.
    if (::kill(pid, 0) != 0 && errno != EPERM)
        return false;
    return !hasEnded(pid);
}

// Why the file at `path` refuses the port; empty when there is none, or when it is a lock of no
// running program. Nothing here waits: a non-regular file is refused before it is opened, and it
// is looked at again once open, since the name may have been replaced meanwhile.
QString refusalBy(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat seen = {};
    // Missing, or in a directory this user cannot look into, where Qt sees no lock either.
    if (::lstat(name.constData(), &seen) != 0)
        return {};
    if (S_ISLNK(seen.st_mode))
        return QStringLiteral("lock file %1 is a symbolic link, not a lock").arg(path);
    if (!S_ISREG(seen.st_mode))
        return QStringLiteral("lock file %1 is not a regular file").arg(path);

    const int descriptor =
            ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        if (errno == ENOENT)
            return {};
        // Which program it names cannot be told, nor whether that one runs.
        return QStringLiteral("lock file %1 cannot be read: %2").arg(path, qt_error_string(errno));
    }
    QFile lock;
    lock.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    struct stat opened = {};
    if (::fstat(descriptor, &opened) != 0 || !S_ISREG(opened.st_mode))
        return QStringLiteral("lock file %1 is not a regular file").arg(path);
    if (opened.st_size > largestLock) {
        return QStringLiteral("lock file %1 is too large for a lock (%2 bytes)")
                .arg(path)
                .arg(opened.st_size);
    }
    const QByteArray contents = lock.read(largestLock);
    if (lock.error() != QFileDevice::NoError)
        return QStringLiteral("lock file %1 cannot be read: %2").arg(path, lock.errorString());

    // This process's own lock is Qt's to judge: it refuses a second open of the same device.
    const pid_t pid = pidIn(contents);
    if (pid > 0 && pid != ::getpid() && isRunning(pid))
        return QStringLiteral("lock file %1 held by process %2").arg(path).arg(pid);
    return {};
}

} // namespace

QString otherHolderIn(const QStringList &directories, const QString &device)
{
    // /var/lock is a link to /run/lock on most systems: each directory is read once, by the name
    // the system gives it.
    QSet<QString> read;
    for (const QString &directory : directories) {
        const QString canonical = QFileInfo(directory).canonicalFilePath();
        if (canonical.isEmpty() || read.contains(canonical))
            continue;
        read.insert(canonical);
        if (const QString refusal = refusalBy(lockFilePath(canonical, device)); !refusal.isEmpty())
            return refusal;
    }
    return {};
}

QString otherHolder(const QString &device)
{
    return otherHolderIn(systemLockDirectories(), device);
}

#else

QString otherHolder(const QString &)
{
    return {};
}

#endif

} // namespace portlock
