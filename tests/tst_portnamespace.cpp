// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

// The host's /dev/ttyS0 is the system console on the machines these tests run on: it is only
// ever stat()ed here, never opened.
#include "portnamespace.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <optional>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

using portnamespace::launchWithDeviceAtPortOne;

namespace {

// An upper limit in milliseconds. The waits end as soon as their event comes, so the full time is
// spent only when something hangs.
constexpr int timeoutMs = 20000;

// glibc 2.36's <sys/pidfd.h> lacks extern "C", so its pidfd_open() cannot be linked from C++.
int openPidfd(pid_t pid)
{
    // The descriptor becomes readable when the process ends, which lets poll() wait for it with a
    // timeout. The result is -1 on failure.
    return int(syscall(SYS_pidfd_open, pid, 0));
}

// Owns both ends of a pseudo-terminal. If openpty() fails, slavePath stays empty, and the test
// using it checks that first.
struct Pty
{
    Pty()
    {
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) == 0)
            slavePath = ttyname(slave);
    }
    ~Pty()
    {
        close(master);
        close(slave);
    }
    int master = -1;
    // Held open for the object's lifetime: once the last slave descriptor closes, the master
    // reports a hang-up, which would happen as soon as the started program exits.
    int slave = -1;
    std::string slavePath;
};

struct stat hostPortStatus()
{
    // Zeroed so that on a machine without this device the readings before and after are equal
    // instead of indeterminate.
    struct stat status = {};
    stat("/dev/ttyS0", &status);
    return status;
}

// Waits a bounded time, then kills what is left, so no test leaves a program running.
std::optional<int> waitStatusWithin(pid_t pid, int milliseconds)
{
    const int ended = openPidfd(pid);
    pollfd watch = {ended, POLLIN, 0};
    // Without a process descriptor there is nothing to wait on, so that case is handled like a
    // timeout and the program is killed.
    const bool endedInTime = ended >= 0 && poll(&watch, 1, milliseconds) == 1;
    close(ended);
    if (!endedInTime)
        kill(pid, SIGKILL);
    int status = 0;
    // Reaps the child in both cases, so no zombie stays behind. This call has no time limit, which
    // is why a program still running must be killed first.
    waitpid(pid, &status, 0);
    return endedInTime ? std::optional<int>(status) : std::nullopt;
}

// How a program started with `device` at port 1 ended, or why it did not start, as text that
// a failed comparison prints usefully.
QString outcome(const std::string &device, const std::vector<std::string> &argv,
                const portnamespace::Options &options = {})
{
    const portnamespace::Launch launch = launchWithDeviceAtPortOne(device, argv, options);
    if (!launch.started())
        return QString::fromStdString(launch.failure);
    const std::optional<int> status = waitStatusWithin(launch.pid, timeoutMs);
    if (!status)
        return QStringLiteral("still running after %1 ms").arg(timeoutMs);
    if (WIFSIGNALED(*status))
        return QStringLiteral("killed by signal %1").arg(WTERMSIG(*status));
    return QStringLiteral("exited with %1").arg(WEXITSTATUS(*status));
}

QString shellOutcome(const std::string &device, const char *script,
                     const std::vector<std::string> &arguments = {},
                     const portnamespace::Options &options = {})
{
    std::vector<std::string> argv = {"/bin/sh", "-c", script};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return outcome(device, argv, options);
}

portnamespace::LockDirectoryEntry lockDirectoryEntry(const std::string &path,
                                                     portnamespace::LockDirectoryEntry::Kind kind,
                                                     const std::string &contents = {})
{
    portnamespace::LockDirectoryEntry entry;
    entry.path = path;
    entry.kind = kind;
    entry.contents = contents;
    return entry;
}

// Must match the wording that outcome() builds for exit code 0.
const QString success = QStringLiteral("exited with 0");

} // namespace

class tst_PortNamespace : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void bytesWrittenToPortOneReachThePty();
    void anyCharacterDeviceCanStandAtPortOne();
    void lockDirectoryIsPrivate();
    void descriptorsStayBehind();
    void lockDirectoryEntriesStayInTheNamespace();
    void devicesOfItsOwnHoldOnlyWhatWasAskedFor_data();
    void devicesOfItsOwnHoldOnlyWhatWasAskedFor();
    void deviceLinkOutsideItsDevIsRefused_data();
    void deviceLinkOutsideItsDevIsRefused();
    void lockDirectoryEntryElsewhereIsRefused_data();
    void lockDirectoryEntryElsewhereIsRefused();
    void standardErrorCanBeAnotherOrNone_data();
    void standardErrorCanBeAnotherOrNone();
    void refusesToStart_data();
    void refusesToStart();

    void plugEchoes_data();
    void plugEchoes();
    void plugPassesOnHowTheProgramEnded_data();
    void plugPassesOnHowTheProgramEnded();
    void plugForwardsSignals_data();
    void plugForwardsSignals();

private:
    struct stat m_hostPortBefore = {};
};

void tst_PortNamespace::initTestCase()
{
    // A trial launch with three results: if it starts, it is reaped; if the system refuses such
    // launches, all tests are skipped; any other failure is left for the tests themselves to
    // report.
    const portnamespace::Launch probe = launchWithDeviceAtPortOne("/dev/null", {"/bin/true"});
    if (probe.started())
        waitStatusWithin(probe.pid, timeoutMs);
    else if (probe.refusedHere)
        QSKIP(probe.failure.c_str());
}

void tst_PortNamespace::init()
{
    m_hostPortBefore = hostPortStatus();
}

void tst_PortNamespace::cleanup()
{
    const struct stat after = hostPortStatus();
    QCOMPARE(after.st_dev, m_hostPortBefore.st_dev);
    // A device left mounted over the host's path would show here as another device or inode
    // number.
    QCOMPARE(after.st_ino, m_hostPortBefore.st_ino);
    QCOMPARE(after.st_mode, m_hostPortBefore.st_mode);
    QCOMPARE(after.st_rdev, m_hostPortBefore.st_rdev);
}

void tst_PortNamespace::bytesWrittenToPortOneReachThePty()
{
    const Pty pty;
    QVERIFY(!pty.slavePath.empty());

    // The shell has exited by the time this returns, and the bytes wait in the pty. "hello" has no
    // line ending, so the terminal's newline translation can't alter it.
    QCOMPARE(shellOutcome(pty.slavePath, "printf hello > /dev/ttyS0"), success);

    // Bounds the wait, since a read() on an empty master would block for good.
    pollfd readable = {pty.master, POLLIN, 0};
    QCOMPARE(poll(&readable, 1, timeoutMs), 1);
    char received[16];
    const ssize_t got = read(pty.master, received, sizeof received);
    // read() gives -1 on failure, and QByteArray takes a negative size to mean "up to the
    // terminating zero", which this buffer lacks. Clamping to 0 gives a plain mismatch instead.
    QCOMPARE(QByteArray(received, int(qMax<ssize_t>(got, 0))), QByteArray("hello"));
}

void tst_PortNamespace::anyCharacterDeviceCanStandAtPortOne()
{
    struct stat null;
    QCOMPARE(stat("/dev/null", &null), 0);
    // Base 16 because stat's %t and %T print the device numbers in hexadecimal. On Linux /dev/null
    // gives "1:3".
    const std::string majorMinor = QStringLiteral("%1:%2")
                                           .arg(major(null.st_rdev), 0, 16)
                                           .arg(minor(null.st_rdev), 0, 16)
                                           .toStdString();

    QCOMPARE(shellOutcome("/dev/null", "test \"$(stat -c %t:%T /dev/ttyS0)\" = \"$0\"",
                          {majorMinor}),
             success);
}

void tst_PortNamespace::lockDirectoryIsPrivate()
{
    const QString probe = QStringLiteral("/run/lock/tst_portnamespace.probe");
    // A file left from elsewhere would make the final check meaningless, so it must be absent
    // beforehand.
    QVERIFY(!QFile::exists(probe));

    // Inside, the directory must be empty and writable: the script creates the probe file there,
    // and the host must not see it afterwards.
    QCOMPARE(shellOutcome("/dev/null", "test -z \"$(ls -A /run/lock)\" && : > \"$0\"",
                          {probe.toStdString()}),
             success);
    QVERIFY(!QFile::exists(probe));
}

void tst_PortNamespace::descriptorsStayBehind()
{
    // Opened without O_CLOEXEC, so an ordinary fork and exec would hand it on to the program.
    const int leaky = open("/dev/null", O_RDONLY);
    QVERIFY(leaky >= 0);
    const QString outcomeWithLeakyDescriptor =
            shellOutcome("/dev/null", "test ! -e \"/proc/$$/fd/$0\"", {std::to_string(leaky)});
    // Closed before the comparison, because a failing QCOMPARE returns from the function at once.
    close(leaky);
    QCOMPARE(outcomeWithLeakyDescriptor, success);
}

// Made as asked, seen beside the host's own files, and gone with the namespace.
void tst_PortNamespace::lockDirectoryEntriesStayInTheNamespace()
{
    using Kind = portnamespace::LockDirectoryEntry::Kind;
    const std::string name = "LCK..tst_portnamespace";
    portnamespace::Options options;
    options.lockDirectoryEntries = {lockDirectoryEntry("/tmp/" + name, Kind::Fifo),
                                    lockDirectoryEntry("/var/tmp/" + name, Kind::Link, "/dev/zero"),
                                    lockDirectoryEntry("/run/lock/" + name, Kind::File),
                                    lockDirectoryEntry("/tmp/" + name + ".d", Kind::Directory),
                                    lockDirectoryEntry("/var/tmp/" + name + ".z", Kind::File)};
    options.lockDirectoryEntries[2].holdsProgramsPid = true;
    options.lockDirectoryEntries[4].length = 1LL << 30;
    options.lockDirectoryEntries[4].mode = 0;
    QTemporaryFile hostFile(QStringLiteral("/tmp/tst_portnamespace.XXXXXX"));
    QVERIFY(hostFile.open());
    struct stat hostTmp = {};
    QCOMPARE(stat("/tmp", &hostTmp), 0);
    const std::string hostTmpMode = QString::number(hostTmp.st_mode & 07777, 8).toStdString();
    const char *made = "/tmp/tst_portnamespace.made-inside";

    const char *script = "set -e\n"
                         "n=LCK..tst_portnamespace\n"
                         "test -p /tmp/$n\n"
                         "test \"$(readlink /var/tmp/$n)\" = /dev/zero\n"
                         "test \"$(cat /run/lock/$n)\" = \"$(printf %10d $$)\"\n"
                         "test -d /tmp/$n.d\n"
                         "test \"$(stat -c '%s %a' /var/tmp/$n.z)\" = '1073741824 0'\n"
                         "test -e \"$0\"\n"
                         "test \"$(stat -c %a /tmp)\" = \"$1\"\n"
                         ": > \"$2\"\n";
    QCOMPARE(shellOutcome("/dev/null", script,
                          {hostFile.fileName().toStdString(), hostTmpMode, made}, options),
             success);

    for (const portnamespace::LockDirectoryEntry &entry : options.lockDirectoryEntries) {
        struct stat status;
        QVERIFY2(lstat(entry.path.c_str(), &status) != 0, entry.path.c_str());
    }
    QVERIFY(!QFile::exists(QString::fromLatin1(made)));
    QVERIFY(hostFile.exists());
}

void tst_PortNamespace::devicesOfItsOwnHoldOnlyWhatWasAskedFor_data()
{
    QTest::addColumn<bool>("withPortOne");

    QTest::newRow("a device at /dev/ttyS0") << true;
    QTest::newRow("no /dev/ttyS0 at all") << false;
}

// A machine whose devices are not this one's: the links asked for, port 1 or none, a few harmless
// devices and the pseudo-terminals; and a /sys of the test's making. The host's stay as they were.
void tst_PortNamespace::devicesOfItsOwnHoldOnlyWhatWasAskedFor()
{
    QFETCH(bool, withPortOne);
    const Pty pty;
    QVERIFY(!pty.slavePath.empty());
    const QTemporaryDir sysfs;
    QVERIFY(QFile(sysfs.filePath("marker")).open(QIODevice::WriteOnly));
    portnamespace::Options options;
    options.devicesOfItsOwn = true;
    options.deviceLinks = {{"serial-text-exchange", pty.slavePath},
                           {"serial/by-id/usb-FTDI-if00-port0", "../../ttyUSB0"}};
    options.sysfs = sysfs.path().toStdString();

    const char *script =
            "set -e\n"
            "test \"$(ls /dev | tr '\\n' ' ')\" = \"$1\"\n"
            "test \"$(readlink /dev/serial-text-exchange)\" = \"$0\"\n"
            "test \"$(readlink /dev/serial/by-id/usb-FTDI-if00-port0)\" = ../../ttyUSB0\n"
            "test -c /dev/null && test -c /dev/urandom && test -c \"$0\"\n"
            "printf hello > /dev/serial-text-exchange\n"
            "test \"$(ls /sys)\" = marker\n";
    const std::string listed = withPortOne
            ? "full null pts random serial serial-text-exchange tty ttyS0 urandom zero "
            : "full null pts random serial serial-text-exchange tty urandom zero ";
    QCOMPARE(shellOutcome(withPortOne ? "/dev/null" : "", script, {pty.slavePath, listed}, options),
             success);

    pollfd readable = {pty.master, POLLIN, 0};
    QCOMPARE(poll(&readable, 1, timeoutMs), 1);
    char received[16];
    const ssize_t got = read(pty.master, received, sizeof received);
    QCOMPARE(QByteArray(received, int(qMax<ssize_t>(got, 0))), QByteArray("hello"));
    QVERIFY(!QFile::exists(QStringLiteral("/dev/serial-text-exchange")));
}

void tst_PortNamespace::deviceLinkOutsideItsDevIsRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("devicesOfItsOwn");
    QTest::addColumn<QString>("reason");

    QTest::newRow("absolute") << "/etc/serial-text-exchange" << true << "must be named below it";
    QTest::newRow("out through ..") << "serial/../../etc/x" << true << "must be named below it";
    QTest::newRow("in the host's /dev")
            << "serial-text-exchange" << false << "need a /dev of its own";
}

void tst_PortNamespace::deviceLinkOutsideItsDevIsRefused()
{
    QFETCH(QString, name);
    QFETCH(bool, devicesOfItsOwn);
    QFETCH(QString, reason);
    portnamespace::Options options;
    options.devicesOfItsOwn = devicesOfItsOwn;
    options.deviceLinks = {{name.toStdString(), "/dev/null"}};

    const portnamespace::Launch launch =
            launchWithDeviceAtPortOne("/dev/null", {"/bin/true"}, options);
    QCOMPARE(launch.pid, -1);
    QVERIFY2(launch.failure.find(reason.toStdString()) != std::string::npos,
             launch.failure.c_str());
    QVERIFY(!launch.refusedHere);
}

void tst_PortNamespace::lockDirectoryEntryElsewhereIsRefused_data()
{
    QTest::addColumn<QString>("path");

    QTest::newRow("outside") << "/etc/LCK..tst_portnamespace";
    QTest::newRow("out through ..") << "/tmp/../etc/LCK..tst_portnamespace";
    QTest::newRow("a neighbour's name") << "/run/lockout/LCK..tst_portnamespace";
    QTest::newRow("the directory itself") << "/run/lock/";
}

void tst_PortNamespace::lockDirectoryEntryElsewhereIsRefused()
{
    QFETCH(QString, path);
    portnamespace::Options options;
    options.lockDirectoryEntries = {
            lockDirectoryEntry(path.toStdString(), portnamespace::LockDirectoryEntry::Kind::Fifo)};

    const portnamespace::Launch launch =
            launchWithDeviceAtPortOne("/dev/null", {"/bin/true"}, options);
    QCOMPARE(launch.pid, -1);
    QVERIFY2(launch.failure.find("is not below") != std::string::npos, launch.failure.c_str());
    QVERIFY(!launch.refusedHere);
}

void tst_PortNamespace::standardErrorCanBeAnotherOrNone_data()
{
    QTest::addColumn<bool>("closed"); // otherwise a pipe of the caller's

    QTest::newRow("a pipe of the caller's") << false;
    QTest::newRow("closed") << true;
}

void tst_PortNamespace::standardErrorCanBeAnotherOrNone()
{
    QFETCH(bool, closed);
    int ends[2];
    QCOMPARE(pipe2(ends, O_CLOEXEC), 0);
    portnamespace::Options options;
    options.standardError = closed ? portnamespace::closeStandardError : ends[1];

    const QString ended = closed
            ? shellOutcome("/dev/null", "test ! -e /proc/$$/fd/2", {}, options)
            : shellOutcome("/dev/null", "echo to-standard-error >&2", {}, options);
    close(ends[1]);
    char written[64];
    const ssize_t size = read(ends[0], written, sizeof written);
    close(ends[0]);
    QCOMPARE(ended, success);
    QCOMPARE(QByteArray(written, int(qMax<ssize_t>(size, 0))),
             closed ? QByteArray() : QByteArray("to-standard-error\n"));
}

void tst_PortNamespace::refusesToStart_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("reason");

    QTest::newRow("missing device") << "/nonexistent/tty"
                                    << "/bin/sh"
                                    << "cannot use /nonexistent/tty: stat: No such file";
    QTest::newRow("not a character device") << "/"
                                            << "/bin/sh"
                                            << "/ is not a character device";
    QTest::newRow("host's own port 1") << "/dev/ttyS0"
                                       << "/bin/sh"
                                       << "/dev/ttyS0 is the host's /dev/ttyS0 itself";
    QTest::newRow("missing program") << "/dev/null"
                                     << "/nonexistent/sh"
                                     << "cannot run /nonexistent/sh: execv: No such file";
    QTest::newRow("no program") << "/dev/null" << QString() << "no program to start";
    // Only a /dev of its own can be without one; the host's ttyS0 would otherwise be there.
    QTest::newRow("no device") << QString() << "/bin/sh"
                               << "no device for /dev/ttyS0";
}

void tst_PortNamespace::refusesToStart()
{
    QFETCH(QString, device);
    QFETCH(QString, program);
    QFETCH(QString, reason);
    const QTemporaryDir directory;
    const QString marker = directory.filePath("ran");
    std::vector<std::string> argv;
    // If the program did run, it would create the marker file, which the last check looks for.
    if (!program.isEmpty())
        argv = {program.toStdString(), "-c", ": > \"$0\"", marker.toStdString()};

    const portnamespace::Launch launch = launchWithDeviceAtPortOne(device.toStdString(), argv);

    QCOMPARE(launch.pid, -1);
    QVERIFY2(QString::fromStdString(launch.failure).startsWith(reason), launch.failure.c_str());
    // A harness would skip on this instead of reporting the fault.
    QVERIFY(!launch.refusedHere);
    QVERIFY(!QFile::exists(marker));
}

void tst_PortNamespace::plugEchoes_data()
{
    QTest::addColumn<QByteArray>("bytes");

    QByteArray everyValue;
    for (int value = 0; value < 256; ++value)
        everyValue.append(char(value));
    QByteArray largerThanPtyBuffers;
    // The pattern repeats every 251 bytes, which does not divide the usual block sizes. Losing a
    // 4096-byte block would shift it by 4096 - 16 * 251 = 80, so cmp would notice.
    for (int i = 0; i < 256 * 1024; ++i)
        largerThanPtyBuffers.append(char(i % 251));

    QTest::newRow("text") << QByteArray("hello, port 1\r\n");
    // Control characters would be eaten or turned into signals by a line discipline not raw.
    QTest::newRow("every byte value") << everyValue;
    QTest::newRow("more than the pty buffers hold") << largerThanPtyBuffers;
}

void tst_PortNamespace::plugEchoes()
{
    QFETCH(QByteArray, bytes);
    const QTemporaryDir directory;
    QFile sent(directory.filePath("sent"));
    QVERIFY(sent.open(QIODevice::WriteOnly));
    QCOMPARE(sent.write(bytes), bytes.size());
    // Flushes the bytes to disk before the script measures and reads the file.
    sent.close();
    // The reader runs beside the writer: neither direction may wait for the other to finish.
    const char *script = "exec 3<>/dev/ttyS0\n"
                         "head -c \"$(wc -c < \"$0\")\" <&3 > \"$0.back\" &\n"
                         "cat \"$0\" >&3\n"
                         "wait $! && cmp -s \"$0\" \"$0.back\"\n";

    QProcess plug;
    // The file name arrives as $0. A terminal gives no end of file, so head stops at the byte
    // count of the sent file, and "wait $!" passes on its status before cmp runs.
    plug.start(QStringLiteral(LOOPBACK_PLUG_PATH), {"/bin/sh", "-c", script, sent.fileName()});

    QVERIFY(plug.waitForFinished(timeoutMs));
    const QString errors = QString::fromLocal8Bit(plug.readAllStandardError());
    QCOMPARE(plug.exitStatus(), QProcess::NormalExit);
    QVERIFY2(plug.exitCode() == 0, qPrintable(errors));
    QCOMPARE(plug.readAllStandardOutput(), QByteArray());
    // \A and \z tie the pattern to the whole of standard error; $ would also accept a further
    // newline at the end.
    const QRegularExpression onlyTheNote(
            QStringLiteral("\\Aloopback-plug: /dev/pts/\\d+ stands in for /dev/ttyS0\n\\z"));
    QVERIFY2(onlyTheNote.match(errors).hasMatch(), qPrintable(errors));
}

void tst_PortNamespace::plugPassesOnHowTheProgramEnded_data()
{
    QTest::addColumn<QStringList>("program");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("errors");

    QTest::newRow("success") << QStringList{"/bin/sh", "-c", "exit 0"} << 0 << "stands in for";
    QTest::newRow("failure") << QStringList{"/bin/sh", "-c", "exit 3"} << 3 << "stands in for";
    // The shell convention for a signal: 128 + 9 = 137. The plug itself still exits normally,
    // which the test checks separately.
    QTest::newRow("killed by a signal")
            << QStringList{"/bin/sh", "-c", "kill -KILL $$"} << 128 + SIGKILL << "stands in for";
    // 125 marks a failure of the plug to start anything, as opposed to a result of the program.
    QTest::newRow("missing program")
            << QStringList{"/nonexistent/program"} << 125 << "cannot run /nonexistent/program";
    QTest::newRow("no program") << QStringList() << 125 << "usage:";
}

void tst_PortNamespace::plugPassesOnHowTheProgramEnded()
{
    QFETCH(QStringList, program);
    QFETCH(int, exitCode);
    QFETCH(QString, errors);

    QProcess plug;
    plug.start(QStringLiteral(LOOPBACK_PLUG_PATH), program);

    QVERIFY(plug.waitForFinished(timeoutMs));
    QCOMPARE(plug.exitStatus(), QProcess::NormalExit);
    QCOMPARE(plug.exitCode(), exitCode);
    QVERIFY(QString::fromLocal8Bit(plug.readAllStandardError()).contains(errors));
}

void tst_PortNamespace::plugForwardsSignals_data()
{
    QTest::addColumn<int>("signal");

    QTest::newRow("interrupt") << int(SIGINT);
    QTest::newRow("terminate") << int(SIGTERM);
}

void tst_PortNamespace::plugForwardsSignals()
{
    QFETCH(int, signal);
    QProcess plug;
    // waitForReadyRead() watches only the current read channel, and the note goes to standard
    // error.
    plug.setReadChannel(QProcess::StandardError);
    plug.start(QStringLiteral(LOOPBACK_PLUG_PATH), {"/bin/sleep", "60"});
    // The note comes once the program runs and the plug knows whom to forward to.
    QVERIFY(plug.waitForReadyRead(timeoutMs));

    // processId() is 0 when nothing runs, and kill() with 0 would signal the test's own process
    // group, so the check above has to come first.
    QCOMPARE(kill(pid_t(plug.processId()), signal), 0);

    QVERIFY(plug.waitForFinished(timeoutMs));
    QCOMPARE(plug.exitStatus(), QProcess::NormalExit);
    // 130 for SIGINT and 143 for SIGTERM. The sleep outlasts the timeout, so it can't end by
    // itself and be mistaken for a forwarded signal.
    QCOMPARE(plug.exitCode(), 128 + signal);
}

// QProcess needs an application object but no display, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(tst_PortNamespace)
#include "tst_portnamespace.moc"
