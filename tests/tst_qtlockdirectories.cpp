// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

// The lock directories that portlock reads, and takes the program's own lock in, are Qt Serial
// Port's, which Qt keeps to itself. This suite holds portlock's copy to Qt's list, as Qt itself
// names it, and its choice among them to the one Qt makes, in a world of its own: a private mount
// namespace whose root is an empty tmpfs with a pseudo-terminal, /proc and each of the lock
// directories in it, every one a tmpfs of its own that a case makes read-only or writable. Nothing
// of the host's lock directories is touched.
#include "portlock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSerialPort>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <numeric>
#include <utility>
#include <fcntl.h>
#include <pty.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

// The temporary directory, Qt's last lock directory, stands apart from the others in the world.
constexpr char temporaryDirectory[] = "/temporary";
// Where the world is put together before it becomes the root: the host's /tmp, hidden by it in
// the namespace only.
constexpr char worldAt[] = "/tmp";

QString lastError(const char *call)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(call),
                                        QString::fromLocal8Bit(strerror(errno)));
}

QString writeWholeFile(const char *path, const QByteArray &text)
{
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return QStringLiteral("%1: %2").arg(file.fileName(), file.errorString());
    return {};
}

// Why the namespace could not be entered; empty once the process is in it. Entered before any
// thread starts: the kernel gives no user namespace to a process that has several.
QString enterNamespace()
{
    const uid_t user = ::geteuid();
    const gid_t group = ::getegid();
    if (user == 0) {
        if (::unshare(CLONE_NEWNS) != 0)
            return lastError("unshare");
    } else {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return lastError("unshare");
        // The kernel accepts an unprivileged gid_map only once setgroups is denied.
        for (const auto &[path, text] :
             {std::pair{"/proc/self/setgroups", QByteArray("deny")},
              std::pair{"/proc/self/uid_map", QByteArray("0 ") + QByteArray::number(user) + " 1"},
              std::pair{"/proc/self/gid_map",
                        QByteArray("0 ") + QByteArray::number(group) + " 1"}}) {
            if (const QString failure = writeWholeFile(path, text); !failure.isEmpty())
                return failure;
        }
    }
    // systemd makes "/" shared: without this the mounts would reach the host's namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return lastError("mount --make-rprivate /");
    return {};
}

QString refusal;

bool mountTmpfsAt(const QString &directory)
{
    return QDir().mkpath(directory)
            && ::mount("tmpfs", QFile::encodeName(directory).constData(), "tmpfs", 0, "mode=0755")
            == 0;
}

bool bindAt(const char *source, const QString &target)
{
    return QDir().mkpath(target)
            && ::mount(source, QFile::encodeName(target).constData(), nullptr, MS_BIND | MS_REC,
                       nullptr)
            == 0;
}

// A read-only directory is one Qt passes over unless the lock is already there.
bool setWritable(const QString &directory, bool writable)
{
    const unsigned long flags = MS_REMOUNT | MS_BIND | (writable ? 0 : MS_RDONLY);
    return ::mount(nullptr, QFile::encodeName(directory).constData(), nullptr, flags, nullptr) == 0;
}

// The lock file this process holds open, as Qt does while it holds the port; empty for none.
QString lockHeldOpen()
{
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QString &descriptor : descriptors.entryList(QDir::AllEntries | QDir::System)) {
        const QString target = QFile::symLinkTarget(descriptors.filePath(descriptor));
        if (target.contains(QLatin1String("/LCK..")))
            return target;
    }
    return {};
}

// The directories Qt names, one a warning, when it can use none of them.
QStringList named;
QtMessageHandler testsOwnHandler = nullptr;

void keepDirectoriesNamed(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && message.startsWith(u'\t'))
        named.append(message.trimmed());
    else
        testsOwnHandler(type, context, message);
}

} // namespace

class QtLockDirectoriesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void qtNamesTheSameDirectoriesInTheSameOrder();
    void qtTakesItsLockWhereTheProgramLooksForIt_data();
    void qtTakesItsLockWhereTheProgramLooksForIt();

private:
    QStringList directories;
    QString device;
    int master = -1;
    int slave = -1;
};

void QtLockDirectoriesTest::initTestCase()
{
    if (!refusal.isEmpty())
        QSKIP(qPrintable(QStringLiteral("needs a mount namespace of its own, refused here: ")
                         + refusal));
    char name[64];
    QVERIFY2(::openpty(&master, &slave, name, nullptr, nullptr) == 0,
             qPrintable(lastError("openpty")));
    device = QString::fromLocal8Bit(name);

    const QString world = QString::fromLatin1(worldAt);
    QVERIFY2(mountTmpfsAt(world), qPrintable(lastError("mount tmpfs")));
    QVERIFY2(bindAt("/dev/pts", world + QStringLiteral("/dev/pts")),
             qPrintable(lastError("mount --rbind /dev/pts")));
    QVERIFY2(bindAt("/proc", world + QStringLiteral("/proc")),
             qPrintable(lastError("mount --rbind /proc")));
    QVERIFY(QDir().mkpath(world + QLatin1String(temporaryDirectory)));
    QVERIFY2(::chroot(worldAt) == 0 && ::chdir("/") == 0, qPrintable(lastError("chroot")));

    directories = portlock::systemLockDirectories();
    // Each its own mount, a directory before those inside it (/var/lock before /var/lock/lockdev).
    QStringList mountedInOrder = directories;
    std::sort(mountedInOrder.begin(), mountedInOrder.end());
    for (const QString &directory : mountedInOrder)
        QVERIFY2(mountTmpfsAt(directory), qPrintable(lastError("mount tmpfs")));
}

// Where Qt can use none of its lock directories, it refuses the port and names each of them.
void QtLockDirectoriesTest::qtNamesTheSameDirectoriesInTheSameOrder()
{
    for (const QString &directory : directories)
        QVERIFY(setWritable(directory, false));
    QSerialPort port(device);
    named.clear();
    testsOwnHandler = qInstallMessageHandler(keepDirectoriesNamed);
    const bool opened = port.open(QIODevice::ReadWrite);
    qInstallMessageHandler(testsOwnHandler);
    QVERIFY2(!opened,
             qPrintable(QStringLiteral("Qt took its lock at %1, though every directory the program "
                                       "knows of is read-only")
                                .arg(lockHeldOpen())));
    QCOMPARE(port.error(), QSerialPort::PermissionError);
    QCOMPARE(named, directories);
}

void QtLockDirectoriesTest::qtTakesItsLockWhereTheProgramLooksForIt_data()
{
    QTest::addColumn<QList<int>>("writable");
    // A directory that holds a lock of another program already, read-only; -1: none.
    QTest::addColumn<int>("holdingALock");

    QList<int> every(directories.size());
    std::iota(every.begin(), every.end(), 0);
    QTest::newRow("every one writable") << every << -1;
    for (int directory = 0; directory < directories.size(); ++directory)
        QTest::addRow("only %s writable", qPrintable(directories.at(directory)))
                << QList<int>{directory} << -1;
    const int middle = int(directories.size()) / 2;
    QTest::addRow("%s read-only, holding a lock; those after it writable",
                  qPrintable(directories.at(middle)))
            << every.mid(middle + 1) << middle;
}

void QtLockDirectoriesTest::qtTakesItsLockWhereTheProgramLooksForIt()
{
    QFETCH(QList<int>, writable);
    QFETCH(int, holdingALock);

    const QString held = holdingALock < 0
            ? QString()
            : portlock::lockFilePath(directories.at(holdingALock), device);
    if (!held.isEmpty()) {
        QVERIFY(setWritable(directories.at(holdingALock), true));
        QFile lock(held);
        // PID 1, which always runs.
        QVERIFY(lock.open(QIODevice::WriteOnly) && lock.write("         1\n") == 11);
    }
    for (int directory = 0; directory < directories.size(); ++directory)
        QVERIFY(setWritable(directories.at(directory), writable.contains(directory)));
    const auto removeLock = qScopeGuard([&] {
        if (!held.isEmpty() && setWritable(directories.at(holdingALock), true))
            QFile::remove(held);
    });

    const QString predicted = portlock::qtLockFileIn(directories, device);
    QSerialPort port(device);
    const bool opened = port.open(QIODevice::ReadWrite);
    const QString taken = lockHeldOpen();
    if (held.isEmpty()) {
        QVERIFY2(opened, qPrintable(port.errorString()));
        QCOMPARE(taken, QFileInfo(predicted).canonicalFilePath());
    } else {
        // Qt chose the lock that is there, which it cannot take over, and no directory after it.
        QCOMPARE(predicted, held);
        QVERIFY2(!opened, qPrintable(QStringLiteral("Qt took its lock at ") + taken));
        QCOMPARE(port.error(), QSerialPort::PermissionError);
    }
}

int main(int argc, char *argv[])
{
    refusal = enterNamespace();
    qputenv("TMPDIR", temporaryDirectory);
    QCoreApplication application(argc, argv);
    QtLockDirectoriesTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_qtlockdirectories.moc"
