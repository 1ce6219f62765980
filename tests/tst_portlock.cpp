// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

// Other programs' lock files, read in lock directories of the test's own: the system's are shared
// with every program on the machine, and a hostile file there is for the end-to-end test, which
// makes it inside a namespace of the program's own.
#include "portlock.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int directoryCount = 3;

// What lies in one of the lock directories under the lock's name.
struct LockEntry
{
    enum class Kind { File, Fifo, Link, Directory };

    int directory = 0;
    Kind kind = Kind::File;
    // A file's contents or a link's target; "{running}", "{ended}", "{zombie}" and "{own}" stand
    // for the PIDs of such processes, made by the test.
    QByteArray contents;
    qint64 length = 0; // longer than the contents: a hole after them
    QFile::Permissions permissions =
            QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
};

} // namespace

Q_DECLARE_METATYPE(QList<LockEntry>)

namespace {

QList<LockEntry> one(const LockEntry &entry)
{
    return {entry};
}

LockEntry file(const QByteArray &contents)
{
    LockEntry entry;
    entry.contents = contents;
    return entry;
}

LockEntry ofKind(LockEntry::Kind kind, const QByteArray &contents = {})
{
    LockEntry entry;
    entry.kind = kind;
    entry.contents = contents;
    return entry;
}

QByteArray uucp(const QByteArray &pid)
{
    return pid.rightJustified(10, ' ') + '\n';
}

QByteArray qtFormat(const QByteArray &pid)
{
    return pid + "\nsleep\n" + QSysInfo::machineHostName().toUtf8() + '\n';
}

QString stateOf(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = status.readAll();
    return QString::fromLatin1(line.mid(line.lastIndexOf(')') + 2, 1));
}

// A child that ends at once; reaped or not, as asked.
pid_t endedChild(bool reaped)
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    if (reaped)
        ::waitpid(child, nullptr, 0);
    return child;
}

// The real and effective ids of user nobody while `step` runs, as another user of the machine
// reads the lock directories: kill() answers EPERM for the test's own processes, and no
// permission is overridden. The saved id stays root's, to come back to.
bool asNobody(const std::function<void()> &step)
{
    constexpr uid_t nobody = 65534;
    if (::setresgid(nobody, nobody, 0) != 0 || ::setresuid(nobody, nobody, 0) != 0)
        return false;
    step();
    const bool back = ::setresuid(0, 0, 0) == 0 && ::setresgid(0, 0, 0) == 0;
    // A change of user makes the process undumpable, which would hide its /proc files.
    ::prctl(PR_SET_DUMPABLE, 1);
    return back;
}

// What the lock reader says, read on a thread of its own: a reader that waits (on a FIFO, on a
// device) fails the test after a while instead of hanging it, and is left waiting.
std::optional<QString> readWithin(const QStringList &directories, const QString &device)
{
    struct Reading
    {
        std::mutex guard;
        std::condition_variable done;
        std::optional<QString> refusal;
    };
    const auto reading = std::make_shared<Reading>();
    std::thread([reading, directories, device] {
        const QString refusal = portlock::otherHolderIn(directories, device);
        const std::lock_guard lock(reading->guard);
        reading->refusal = refusal;
        reading->done.notify_all();
    }).detach();
    std::unique_lock lock(reading->guard);
    reading->done.wait_for(lock, std::chrono::seconds(20),
                           [&] { return reading->refusal.has_value(); });
    return reading->refusal;
}

} // namespace

class PortLockTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void lockDirectoryEntryTakesOrRefusesThePort_data();
    void lockDirectoryEntryTakesOrRefusesThePort();
    void directoryReachedThroughALinkIsReadOnceByItsOwnName();
    void fifoIsNeverOpened();
    void pidIsReadFromTheFirstLine_data();
    void pidIsReadFromTheFirstLine();

private:
    QByteArray withPids(QByteArray contents) const;

    QProcess running;
    pid_t zombie = -1;
    pid_t ended = -1;
};

void PortLockTest::initTestCase()
{
    running.start(QStringLiteral("sleep"), {QStringLiteral("1000")});
    QVERIFY(running.waitForStarted());
    ended = endedChild(true);
    zombie = endedChild(false);
    QTRY_COMPARE(stateOf(zombie), QStringLiteral("Z"));
}

void PortLockTest::cleanupTestCase()
{
    running.kill();
    running.waitForFinished();
    if (zombie > 0)
        ::waitpid(zombie, nullptr, 0);
}

QByteArray PortLockTest::withPids(QByteArray contents) const
{
    return contents.replace("{running}", QByteArray::number(running.processId()))
            .replace("{ended}", QByteArray::number(ended))
            .replace("{zombie}", QByteArray::number(zombie))
            .replace("{own}", QByteArray::number(::getpid()));
}

void PortLockTest::lockDirectoryEntryTakesOrRefusesThePort_data()
{
    QTest::addColumn<QList<LockEntry>>("entries");
    // The entry whose file the refusal names; -1 where the port is taken.
    QTest::addColumn<int>("refusedBy");
    QTest::addColumn<bool>("asAnotherUser");

    using Kind = LockEntry::Kind;
    const std::pair<const char *, LockEntry> notLocks[] = {
            {"FIFO", ofKind(Kind::Fifo)},
            {"link to /dev/ptmx", ofKind(Kind::Link, "/dev/ptmx")},
            {"link to /dev/zero", ofKind(Kind::Link, "/dev/zero")},
            {"link to a directory", ofKind(Kind::Link, "/")},
            {"link to a running program's lock", ofKind(Kind::Link, "{target}")},
            // Followed, the link would be a lock of no running program, and take the port.
            {"link to an ended program's lock", ofKind(Kind::Link, "{endedTarget}")},
            // Followed, it would be no lock at all.
            {"link to nothing", ofKind(Kind::Link, "/nonexistent/LCK..ttyS0")},
            {"directory", ofKind(Kind::Directory)},
            {"1 GiB sparse file, all of it a hole",
             [] {
                 LockEntry entry;
                 entry.length = qint64(1) << 30;
                 return entry;
             }()},
            {"a byte more than a lock, all of it a hole",
             [] {
                 LockEntry entry;
                 entry.length = 4097;
                 return entry;
             }()},
    };
    const std::pair<const char *, LockEntry> runningLocks[] = {
            {"running program, UUCP format", file(uucp("{running}"))},
            {"running program, Qt's format", file(qtFormat("{running}"))},
            {"running program, PID alone without a newline", file("{running}")},
            {"PID 1, which always runs", file(uucp("1"))},
            {"a lock of 4 KiB, a running program's PID first",
             [] {
                 LockEntry entry = file("{running}\n");
                 entry.length = 4096;
                 return entry;
             }()},
    };
    const std::pair<const char *, LockEntry> notRunningLocks[] = {
            {"a lock of exactly 4 KiB, an ended program's PID first",
             [] {
                 LockEntry entry = file("{ended}\n");
                 entry.length = 4096;
                 return entry;
             }()},
    };
    const std::pair<const char *, QByteArray> notRunning[] = {
            {"program that ended", uucp("{ended}")},
            {"program that ended but is not reaped yet (a zombie)", uucp("{zombie}")},
            {"this program's own PID", uucp("{own}")},
            {"the largest PID, which no process has", uucp("2147483647")},
            {"binary garbage", QByteArray::fromHex("00ff7f1b5b324a0d0a8081fe")},
            {"empty file", ""},
            {"sign before a running program's PID", "+{running}\n"},
            {"space after a running program's PID", "{running} \n"},
    };
    // Beyond a pid_t: cast to one, 2^32-1 becomes -1 (every process) and 2^32+1 becomes 1.
    const std::pair<const char *, QByteArray> pids[] = {
            {"0", "0"},
            {"-1", "-1"},
            {"2^31", "2147483648"},
            {"2^32-1", "4294967295"},
            {"2^32+1", "4294967297"},
    };
    const char *const places[directoryCount] = {"first", "second", "last"};

    for (int directory = 0; directory < directoryCount; ++directory) {
        const char *place = places[directory];
        for (auto [name, entry] : notLocks) {
            entry.directory = directory;
            QTest::addRow("%s, in the %s directory", name, place) << one(entry) << 0 << false;
        }
        for (auto [name, entry] : runningLocks) {
            entry.directory = directory;
            QTest::addRow("%s, in the %s directory", name, place) << one(entry) << 0 << false;
        }
        for (auto [name, entry] : notRunningLocks) {
            entry.directory = directory;
            QTest::addRow("%s, in the %s directory", name, place) << one(entry) << -1 << false;
        }
        for (const auto &[name, contents] : notRunning) {
            LockEntry entry = file(contents);
            entry.directory = directory;
            QTest::addRow("%s, in the %s directory", name, place) << one(entry) << -1 << false;
        }
        for (const auto &[name, pid] : pids) {
            LockEntry padded = file(uucp(pid));
            padded.directory = directory;
            QTest::addRow("PID %s, UUCP format, in the %s directory", name, place)
                    << one(padded) << -1 << false;
            LockEntry alone = file(pid);
            alone.directory = directory;
            QTest::addRow("PID %s alone, in the %s directory", name, place)
                    << one(alone) << -1 << false;
        }

        // As another user: the test runs as root, which reads any file and may signal any process.
        LockEntry unreadable = file(uucp("{running}"));
        unreadable.directory = directory;
        unreadable.permissions = {};
        QTest::addRow("unreadable (mode 000), naming a running program, in the %s directory", place)
                << one(unreadable) << 0 << true;
        LockEntry anotherUsers = file(uucp("{running}"));
        anotherUsers.directory = directory;
        QTest::addRow("running program of another user (EPERM), in the %s directory", place)
                << one(anotherUsers) << 0 << true;
    }

    LockEntry endedFirst = file(uucp("{ended}"));
    endedFirst.directory = 0;
    LockEntry runningLast = file(uucp("{running}"));
    runningLast.directory = directoryCount - 1;
    QTest::newRow("ended program in the first directory, running one in the last")
            << QList<LockEntry>{endedFirst, runningLast} << 1 << false;
    LockEntry runningFirst = runningLast;
    runningFirst.directory = 0;
    LockEntry endedLast = endedFirst;
    endedLast.directory = directoryCount - 1;
    QTest::newRow("running program in the first directory, ended one in the last")
            << QList<LockEntry>{runningFirst, endedLast} << 0 << false;
}

void PortLockTest::lockDirectoryEntryTakesOrRefusesThePort()
{
    QFETCH(QList<LockEntry>, entries);
    QFETCH(int, refusedBy);
    QFETCH(bool, asAnotherUser);
    if (asAnotherUser && ::geteuid() != 0)
        QSKIP("runs as root, to read the lock directories as another user would");

    const QString device = QStringLiteral("/dev/ttyS0");
    QTemporaryDir root;
    QVERIFY(root.isValid());
    // Searchable by everyone, as the system's lock directories are.
    QVERIFY(QFile::setPermissions(root.path(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                          | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                                          | QFile::ExeOther));
    QStringList directories;
    for (int directory = 0; directory < directoryCount; ++directory) {
        directories.append(root.filePath(QString::number(directory)));
        QVERIFY(QDir().mkdir(directories.last()));
        QVERIFY(QFile::setPermissions(directories.last(), QFile::permissions(root.path())));
    }
    // Locks outside the lock directories, for links to point at.
    const auto targetHolding = [&](const char *name, const QByteArray &pid) {
        const QString path = root.filePath(QString::fromLatin1(name));
        QFile target(path);
        const QByteArray contents = withPids(uucp(pid));
        return target.open(QIODevice::WriteOnly) && target.write(contents) == contents.size()
                ? path.toUtf8()
                : QByteArray();
    };
    const QByteArray target = targetHolding("running.lock", "{running}");
    const QByteArray endedTarget = targetHolding("ended.lock", "{ended}");
    QVERIFY(!target.isEmpty() && !endedTarget.isEmpty());

    QStringList paths;
    for (const LockEntry &entry : entries) {
        const QString path = portlock::lockFilePath(directories.at(entry.directory), device);
        paths.append(path);
        const QByteArray contents = withPids(entry.contents)
                                            .replace("{target}", target)
                                            .replace("{endedTarget}", endedTarget);
        switch (entry.kind) {
        case LockEntry::Kind::File: {
            QFile lock(path);
            QVERIFY(lock.open(QIODevice::WriteOnly));
            QCOMPARE(lock.write(contents), contents.size());
            if (entry.length > contents.size())
                QVERIFY(lock.resize(entry.length));
            lock.close();
            QVERIFY(lock.setPermissions(entry.permissions));
            break;
        }
        case LockEntry::Kind::Fifo:
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
            break;
        case LockEntry::Kind::Link:
            QVERIFY(QFile::link(QString::fromUtf8(contents), path));
            break;
        case LockEntry::Kind::Directory:
            QVERIFY(QDir().mkdir(path));
            break;
        }
    }

    std::optional<QString> read;
    if (asAnotherUser)
        QVERIFY(asNobody([&] { read = readWithin(directories, device); }));
    else
        read = readWithin(directories, device);
    QVERIFY2(read, "the lock reader waited");
    const QString refusal = *read;
    if (refusedBy < 0) {
        QCOMPARE(refusal, QString());
    } else {
        QVERIFY2(refusal.contains(QStringLiteral("lock file ") + paths.at(refusedBy) + u' '),
                 qPrintable(refusal));
        for (int other = 0; other < paths.size(); ++other) {
            if (other != refusedBy)
                QVERIFY2(!refusal.contains(paths.at(other)), qPrintable(refusal));
        }
    }
}

// Qt's first lock directory, /var/lock, is a link to /run/lock on most systems.
void PortLockTest::directoryReachedThroughALinkIsReadOnceByItsOwnName()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString real = root.filePath(QStringLiteral("run-lock"));
    const QString linked = root.filePath(QStringLiteral("var-lock"));
    QVERIFY(QDir().mkdir(real));
    QVERIFY(QFile::link(real, linked));
    const QString device = QStringLiteral("/dev/ttyS0");
    QFile lock(portlock::lockFilePath(real, device));
    QVERIFY(lock.open(QIODevice::WriteOnly));
    lock.write(withPids(uucp("{running}")));
    lock.close();

    QCOMPARE(portlock::otherHolderIn({linked, real}, device),
             QStringLiteral("lock file %1 held by process %2")
                     .arg(lock.fileName())
                     .arg(running.processId()));
}

// Opening a FIFO, even without waiting, would release a writer that waits on it to be read.
void PortLockTest::fifoIsNeverOpened()
{
    QTemporaryDir directory;
    QVERIFY(directory.isValid());
    const QString device = QStringLiteral("/dev/ttyS0");
    const QString fifo = portlock::lockFilePath(directory.path(), device);
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(watch >= 0);
    const auto closeWatch = qScopeGuard([&] { ::close(watch); });
    QVERIFY(::inotify_add_watch(watch, QFile::encodeName(directory.path()).constData(), IN_OPEN)
            >= 0);

    const std::optional<QString> refusal = readWithin({directory.path()}, device);
    QVERIFY2(refusal, "the lock reader waited");
    QVERIFY2(refusal->contains(fifo), qPrintable(*refusal));

    alignas(inotify_event) char events[4096];
    const ssize_t got = ::read(watch, events, sizeof events);
    QVERIFY2(got < 0 && errno == EAGAIN, "the lock reader opened the FIFO");
}

void PortLockTest::pidIsReadFromTheFirstLine_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<qint64>("pid");

    // Every digit, where a PID that happens to hold some of them would not show a digit misread.
    QTest::newRow("UUCP format, all ten characters digits") << uucp("1234567890") << 1234567890LL;
    QTest::newRow("UUCP format, padded") << uucp("98765") << 98765LL;
    QTest::newRow("Qt's format, every digit") << qtFormat("1029384756") << 1029384756LL;
    QTest::newRow("alone without a newline") << QByteArray("9") << 9LL;
    QTest::newRow("the largest pid_t") << QByteArray("2147483647\n") << 2147483647LL;
    QTest::newRow("one beyond a pid_t") << QByteArray("2147483648\n") << 0LL;
    QTest::newRow("eleven digits") << QByteArray("01234567890\n") << 0LL;
    QTest::newRow("a letter among the digits") << uucp("12a4") << 0LL;
    QTest::newRow("a colon after a nine") << uucp("9:") << 0LL;
    QTest::newRow("a slash before a zero") << uucp("/0") << 0LL;
}

void PortLockTest::pidIsReadFromTheFirstLine()
{
    QFETCH(QByteArray, contents);
    QFETCH(qint64, pid);
    QCOMPARE(portlock::pidIn(contents), pid);
}

QTEST_GUILESS_MAIN(PortLockTest)
#include "tst_portlock.moc"
