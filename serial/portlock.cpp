// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#include "portlock.h"

#ifdef Q_OS_UNIX
#include "messages.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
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

// Qt Serial Port keeps this list to itself: it is the one in serialPortLockFilePath(), in its
// src/serialport/qserialport_unix.cpp, the same in Qt 6.4.2 (Debian 12) and 6.8.2 (Debian 13).
// Qt builds it once, at its first open, and tst_qtlockdirectories compares this copy with the
// list that Qt names when it can use none of them. Other programs use the same places.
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

namespace {

// A lock holds a PID and, in Qt's format, the program's and the host's names and a boot id: far
// less than this. A larger file is no lock, and Qt would read its first line whole.
constexpr qint64 largestLock = 4096;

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

// What lies under a lock's name: nothing, a lock, or something that cannot be read as one.
struct Entry
{
    enum class Kind { Missing, Lock, NoLock };
    Kind kind = Kind::Missing;
    QByteArray contents; // a lock's
    QString why; // why it is no lock, for the user
};

// Nothing here waits: a non-regular file is refused before it is opened, and it is looked at
// again once open, since the name may have been replaced meanwhile.
Entry entryAt(const QString &path)
{
    const auto noLock = [](const QString &why) { return Entry{Entry::Kind::NoLock, {}, why}; };
    const QByteArray name = QFile::encodeName(path);
    struct stat seen = {};
    // Missing, or in a directory this user cannot look into, where Qt sees no lock either.
    if (::lstat(name.constData(), &seen) != 0)
        return {};
    if (S_ISLNK(seen.st_mode))
        return noLock(messages::lockIsASymbolicLink(path));
    if (!S_ISREG(seen.st_mode))
        return noLock(messages::lockIsNotARegularFile(path));

    const int descriptor =
            ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        if (errno == ENOENT)
            return {};
        // Which program it names cannot be told, nor whether that one runs.
        return noLock(messages::lockCannotBeRead(path, qt_error_string(errno)));
    }
    QFile lock;
    lock.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    struct stat opened = {};
    if (::fstat(descriptor, &opened) != 0 || !S_ISREG(opened.st_mode))
        return noLock(messages::lockIsNotARegularFile(path));
    if (opened.st_size > largestLock) {
        return noLock(messages::lockIsTooLarge(path, opened.st_size));
    }
    const QByteArray contents = lock.read(largestLock);
    if (lock.error() != QFileDevice::NoError)
        return noLock(messages::lockCannotBeRead(path, lock.errorString()));
    return {Entry::Kind::Lock, contents, {}};
}

// Why the file at `path` refuses the port; empty when there is none, or when it is a lock of no
// running program.
QString refusalBy(const QString &path)
{
    const Entry entry = entryAt(path);
    if (entry.kind != Entry::Kind::Lock)
        return entry.why;
    // This process's own lock is Qt's to judge: it refuses a second open of the same device.
    const qint64 pid = pidIn(entry.contents);
    if (pid > 0 && pid != ::getpid() && isRunning(pid_t(pid)))
        return messages::lockHeldByProcess(path, pid);
    return {};
}

bool holdsThisProgram(const QString &path)
{
    const Entry entry = entryAt(path);
    return entry.kind == Entry::Kind::Lock && pidIn(entry.contents) == ::getpid();
}

// As minicom and lockdev write it: the PID in ten characters, padded with spaces, and a newline.
// The file made, or none where one lies there already or none can be made.
std::optional<struct stat> makeUucpLock(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    const int descriptor =
            ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (descriptor < 0)
        return std::nullopt;
    char line[16];
    const int length = std::snprintf(line, sizeof line, "%10d\n", int(::getpid()));
    struct stat made = {};
    const bool written =
            ::write(descriptor, line, size_t(length)) == length && ::fstat(descriptor, &made) == 0;
    ::close(descriptor);
    if (written)
        return made;
    // A lock without its PID would hold Qt off for 30 s.
    ::unlink(name.constData());
    return std::nullopt;
}

} // namespace

qint64 pidIn(QByteArrayView contents)
{
    const qsizetype lineEnd = contents.indexOf('\n');
    qsizetype start = 0;
    while (start < contents.size() && contents.at(start) == ' ')
        ++start;
    const QByteArrayView line =
            contents.sliced(start, (lineEnd < 0 ? contents.size() : lineEnd) - start);
    constexpr int digitsOfTheLargestPid = std::numeric_limits<pid_t>::digits10 + 1;
    if (line.isEmpty() || line.size() > digitsOfTheLargestPid)
        return 0;
    qint64 pid = 0;
    for (const char digit : line) {
        if (digit < '0' || digit > '9')
            return 0;
        pid = pid * 10 + (digit - '0');
    }
    return pid <= std::numeric_limits<pid_t>::max() ? pid : 0;
}

QString qtLockFileIn(const QStringList &directories, const QString &device)
{
    // As Qt chooses, through the same calls.
    for (const QString &directory : directories) {
        const QString path = lockFilePath(directory, device);
        const QFileInfo info(directory);
        if (info.isReadable() && (QFile::exists(path) || info.isWritable()))
            return path;
    }
    return {};
}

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

QString OwnLock::take(const QString &device)
{
    return takeIn(systemLockDirectories(), device);
}

QString OwnLock::takeIn(const QStringList &directories, const QString &device)
{
    const QString lock = qtLockFileIn(directories, device);
    if (lock.isEmpty())
        return {};
    if (const std::optional<struct stat> made = makeUucpLock(lock)) {
        madeDevice = made->st_dev;
        madeInode = made->st_ino;
    } else if (const QString refusal = refusalBy(lock); !refusal.isEmpty()) {
        // It came after otherHolder() looked.
        return refusal;
    }
    // Otherwise what lies there was left for Qt to take over, or none can be made there, and Qt
    // fails as well.
    path = lock;
    return {};
}

void OwnLock::release(const std::function<void()> &close)
{
    const QString lock = std::exchange(path, QString());
    const quint64 device = std::exchange(madeDevice, 0);
    const quint64 inode = std::exchange(madeInode, 0);
    const QByteArray name = QFile::encodeName(lock);
    struct stat seen = {};
    if (lock.isEmpty() || ::lstat(name.constData(), &seen) != 0 || holdsThisProgram(lock)) {
        close();
        // Still the one made here: Qt never took its lock over it.
        if (inode != 0 && ::lstat(name.constData(), &seen) == 0 && seen.st_dev == device
            && seen.st_ino == inode)
            ::unlink(name.constData());
        return;
    }
    // Another program's lock: a second name keeps it while Qt removes the first, which it is
    // given back at once.
    const QByteArray kept = name + ".kept-" + QByteArray::number(::getpid());
    ::unlink(kept.constData());
    const bool isKept = ::link(name.constData(), kept.constData()) == 0;
    close();
    if (isKept) {
        // Fails only where a lock was made in the moment the name was free: that one stays.
        [[maybe_unused]] const int given = ::link(kept.constData(), name.constData());
        ::unlink(kept.constData());
    }
}

#else

QString otherHolder(const QString &)
{
    return {};
}

QString OwnLock::take(const QString &)
{
    return {};
}

void OwnLock::release(const std::function<void()> &close)
{
    close();
}

#endif

} // namespace portlock
