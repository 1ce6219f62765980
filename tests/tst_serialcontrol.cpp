// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#include "arrivals.h"
#include "pacedreader.h"
#include "portlock.h"
#include "failuredescription.h"
#include "pseudoterminal.h"
#include "realdriverskips.h"
#include "settingsfor.h"
#include "serialcontrol.h"
#include "wineskips.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <functional>
#include <optional>
#include <utility>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

// How the device goes away in the middle of a transfer.
enum class Loss { FarEndClosed, HungUp };
Q_DECLARE_METATYPE(Loss)

// What the user does next, which meets the loss.
enum class Step { Send, Receive, End };
Q_DECLARE_METATYPE(Step)

namespace {

// False when the system refuses the hang-up.
bool lose(PseudoTerminal &line, Loss loss)
{
    if (loss == Loss::HungUp)
        return line.hangUp();
    line.closeMaster();
    return true;
}

void addLossRows()
{
    QTest::addColumn<Loss>("loss");
    QTest::newRow("far end closed") << Loss::FarEndClosed;
    QTest::newRow("hung up, as an unplugged adapter") << Loss::HungUp;
}

// The number the description gives before `words`, or 0 where it gives none.
qint64 countIn(const QString &description, const QString &words)
{
    const QRegularExpression count(QStringLiteral("(-?\\d+) 位元組") + words);
    return count.match(description).captured(1).toLongLong();
}

// Every byte the device sends fetched, however long the kernel takes to pass the last of them:
// the receives' texts together, and the bytes they dropped.
SerialControl::Reception fetchAll(SerialControl &control, qsizetype size)
{
    SerialControl::Reception all;
    // The caller compares what came; a shortfall shows there.
    static_cast<void>(QTest::qWaitFor(
            [&] {
                const SerialControl::Reception received = control.input();
                all.text += received.text;
                all.droppedByteCount += received.droppedByteCount;
                return all.text.size() >= size;
            },
            20000));
    return all;
}

#ifndef Q_OS_WIN

QByteArray uucpLock(qint64 pid)
{
    return QByteArray::number(pid).rightJustified(10, ' ') + '\n';
}

// Made as another program makes its lock: only where none lies yet.
bool makeLock(const QString &path, const QByteArray &contents)
{
    const int descriptor =
            ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (descriptor < 0)
        return false;
    const bool written =
            ::write(descriptor, contents.constData(), size_t(contents.size())) == contents.size();
    ::close(descriptor);
    return written;
}

QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A seam between the port layer's look at the lock directories and Qt's lock: the look asks
// kill() whether the program of a lock it reads runs, and the test's own kill() runs a step
// when asked about this PID, once. The rest goes to the system.
pid_t stepsInWhenAskedAbout = 0;
std::function<void()> stepIn;

#endif

} // namespace

#ifndef Q_OS_WIN
extern "C" int kill(pid_t pid, int signal) noexcept
{
    if (pid == stepsInWhenAskedAbout && signal == 0 && stepIn)
        std::exchange(stepIn, {})();
    return int(::syscall(SYS_kill, pid, signal));
}
#endif

class SerialControlTest : public QObject
{
    Q_OBJECT

private slots:
    void portOneIsTheFirstSerialDevice();
    void opensWithTheFixedLineSettings();
    void openFailureNamesDeviceAndReason_data();
    void openFailureNamesDeviceAndReason();
#ifndef Q_OS_WIN
    void anotherRunningProgramsLockRefusesThePort_data();
    void anotherRunningProgramsLockRefusesThePort();
    void lockMadeWhileTheLockDirectoriesAreReadIsNeverTakenOver();
    void lockThatReplacedTheProgramsOwnIsKept_data();
    void lockThatReplacedTheProgramsOwnIsKept();
    void ownLockGoesWhenQtTakesNoneOfItsOwn();
#endif
    void outputPutsExactBytesOnTheLine_data();
    void outputPutsExactBytesOnTheLine();
    void longOutputIsNotTruncated();
    void inputReturnsWhatArrived_data();
    void inputReturnsWhatArrived();
    void inputTakesOnlyWhatCameSinceTheLastFetch();
    void splitCharacterComesOutWholeOnTheLaterFetch();
    void manyBytesBetweenTwoFetchesAllArrive();
    void overflowIsCountedNotSilent();
    void everyOverflowBetweenTwoFetchesIsCounted();
    void splitCharacterAfterAReportedOverflowComesOutWhole();
    void sendAndArrivalFinishingTogether_data();
    void sendAndArrivalFinishingTogether();
    void fullOutputQueueWaitsAndNothingIsLost_data();
    void fullOutputQueueWaitsAndNothingIsLost();
    void vanishedDeviceFailsTheNextSendAndReceive_data();
    void vanishedDeviceFailsTheNextSendAndReceive();
    void lossThatCostOutputIsReportedWhenClosing_data();
    void lossThatCostOutputIsReportedWhenClosing();
    void lossReportedByAStepIsNotReportedAgainWhenClosing();
    void lossAccountsForEveryByteSent_data();
    void lossAccountsForEveryByteSent();
    void closingLetsPendingOutputGoOut();
    void closingGivesUpOnAStuckLine();
};

void SerialControlTest::portOneIsTheFirstSerialDevice()
{
    const PortSettings settings = PortSettings::forPortNumber(1);
#ifdef Q_OS_WIN
    QCOMPARE(settings.device, QStringLiteral("COM1"));
#else
    QCOMPARE(settings.device, QStringLiteral("/dev/ttyS0"));
#endif
    QCOMPARE(settings.baudRate, 9600);
    QCOMPARE(settings.dataBits, QSerialPort::Data8);
    QCOMPARE(settings.parity, QSerialPort::NoParity);
    QCOMPARE(settings.stopBits, QSerialPort::OneStop);
}

void SerialControlTest::opensWithTheFixedLineSettings()
{
    PseudoTerminal line;
    SerialControl control(settingsFor(line.slavePath()));
    control.setPortOpen(true);
    QVERIFY(control.isPortOpen());

#ifndef Q_OS_WIN // the line's settings can be read back only from a Linux pseudo-terminal
    const termios settings = line.slaveSettings();
    QCOMPARE(cfgetispeed(&settings), speed_t(B9600));
    QCOMPARE(cfgetospeed(&settings), speed_t(B9600));
    QCOMPARE(settings.c_cflag & CSIZE, tcflag_t(CS8));
    QCOMPARE(settings.c_cflag & (PARENB | CSTOPB | CRTSCTS), tcflag_t(0));
    QCOMPARE(settings.c_lflag & (ICANON | ECHO | ISIG), tcflag_t(0));
    QCOMPARE(settings.c_iflag & (IXON | IXOFF | ICRNL), tcflag_t(0));
    QCOMPARE(settings.c_oflag & OPOST, tcflag_t(0));
#endif

    control.setPortOpen(false);
    QVERIFY(!control.isPortOpen());
}

void SerialControlTest::openFailureNamesDeviceAndReason_data()
{
    QTest::addColumn<QString>("device"); // empty: a pseudo-terminal
    QTest::addColumn<bool>("heldByAnother");
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QString>("reason");

    // The way out follows: which ports there are, and how one becomes port 1.
#ifdef Q_OS_WIN
    QTest::newRow("missing device")
            << "COM99" << false << QByteArray("Big5") << "找不到這個裝置。\n這台電腦沒有 COM99";
    // Qt for Windows reports a device that takes no serial settings as a resource error, the same
    // as a failing driver.
    QTest::newRow("not a serial device") << "NUL" << false << QByteArray("Big5") << "裝置無法使用";
#else
    QTest::newRow("missing device") << "/dev/no-such-serial-device" << false << QByteArray("Big5")
                                    << "找不到這個裝置。\n這台電腦沒有序列埠 1";
    QTest::newRow("not a serial device")
            << "/dev/null" << false << QByteArray("Big5") << "不是序列埠";
#endif
    QTest::newRow("in use") << QString() << true << QByteArray("Big5") << "其他程式";
    QTest::newRow("text encoding missing") << QString() << false << QByteArray("no-such-encoding")
                                           << "沒有 no-such-encoding 文字編碼";
}

void SerialControlTest::openFailureNamesDeviceAndReason()
{
    QFETCH(QString, device);
    QFETCH(bool, heldByAnother);
    QFETCH(QByteArray, encoding);
    QFETCH(QString, reason);

    if (heldByAnother)
        SKIP_UNDER_WINE(WINE_SHARES_PORTS);

    PseudoTerminal line;
    if (device.isEmpty())
        device = line.slavePath();
    SerialControl holder(settingsFor(device));
    if (heldByAnother)
        holder.setPortOpen(true);

    PortSettings settings = settingsFor(device);
    settings.encoding = encoding.constData();
    SerialControl control(settings);
    const QString description = descriptionOfFailure([&] { control.setPortOpen(true); });
    QVERIFY2(description.contains(device), qPrintable(description));
    QVERIFY2(description.contains(reason), qPrintable(description));
    if (encoding == "Big5") // the system's own words come with every refusal of the device
        QVERIFY2(description.contains(QStringLiteral("系統訊息：")), qPrintable(description));
    QVERIFY(!control.isPortOpen());
}

#ifndef Q_OS_WIN

// What other programs leave in /var/lock (minicom and lockdev the UUCP format, Qt programs their
// own), where Qt keeps its own lock too.
void SerialControlTest::anotherRunningProgramsLockRefusesThePort_data()
{
    QTest::addColumn<bool>("uucpFormat"); // otherwise Qt's
    QTest::addColumn<bool>("holderRuns");
    QTest::addColumn<int>("ageSeconds");

    QTest::newRow("UUCP lock of a running program") << true << true << 0;
    QTest::newRow("UUCP lock of a program that ended") << true << false << 0;
    QTest::newRow("Qt lock of a running program, older than Qt's 30 s") << false << true << 60;
    QTest::newRow("Qt lock of a program that ended") << false << false << 0;
}

void SerialControlTest::anotherRunningProgramsLockRefusesThePort()
{
    QFETCH(bool, uucpFormat);
    QFETCH(bool, holderRuns);
    QFETCH(int, ageSeconds);

    PseudoTerminal line;
    // The lock file lies where Qt looks for its own.
    const QString lockPath = portlock::lockFilePath(QStringLiteral("/var/lock"), line.slavePath());
    {
        SerialControl control(settingsFor(line.slavePath()));
        control.setPortOpen(true);
        QVERIFY2(QFile::exists(lockPath), qPrintable(lockPath));
    }

    QProcess holder;
    holder.start(QStringLiteral("sleep"),
                 {holderRuns ? QStringLiteral("60") : QStringLiteral("0")});
    QVERIFY(holder.waitForStarted());
    const qint64 pid = holder.processId();
    if (!holderRuns)
        QVERIFY(holder.waitForFinished());
    const QByteArray contents = uucpFormat
            ? QByteArray::number(pid).rightJustified(10, ' ') + '\n'
            : QByteArray::number(pid) + "\nsleep\n" + QSysInfo::machineHostName().toUtf8() + '\n';
    QFile lock(lockPath);
    QVERIFY(lock.open(QIODevice::WriteOnly));
    lock.write(contents);
    lock.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds),
                     QFileDevice::FileModificationTime);
    lock.close();
    const auto cleanUp = qScopeGuard([&] {
        holder.kill();
        holder.waitForFinished();
        QFile::remove(lockPath);
    });

    SerialControl control(settingsFor(line.slavePath()));
    const QString description = descriptionOfFailure([&] { control.setPortOpen(true); });
    if (holderRuns) {
        QVERIFY2(description.contains(QStringLiteral("其他程式")), qPrintable(description));
        QVERIFY(!control.isPortOpen());
        QVERIFY(lock.open(QIODevice::ReadOnly));
        QCOMPARE(lock.readAll(), contents);
    } else {
        QCOMPARE(description, QString());
        QVERIFY(control.isPortOpen());
    }
}

// Another program locks the port after the lock directories were read and before Qt takes its
// own lock, which would take over a lock in the UUCP format as stale: the port is refused, and
// that program's lock stays as it made it.
void SerialControlTest::lockMadeWhileTheLockDirectoriesAreReadIsNeverTakenOver()
{
    PseudoTerminal line;
    const QString qtLock = portlock::lockFilePath(QStringLiteral("/var/lock"), line.slavePath());
    QTemporaryDir temporary;
    QVERIFY(temporary.isValid());
    // The temporary directory is read last, after Qt's: a lock there of a program that has ended
    // has its PID asked about then.
    const QByteArray savedTemporary = qgetenv("TMPDIR");
    qputenv("TMPDIR", temporary.path().toUtf8());
    QProcess holder;
    const auto cleanUp = qScopeGuard([&] {
        stepIn = {};
        qputenv("TMPDIR", savedTemporary);
        holder.kill();
        holder.waitForFinished();
        QFile::remove(qtLock);
    });
    const pid_t ended = ::fork();
    if (ended == 0)
        ::_exit(0);
    ::waitpid(ended, nullptr, 0);
    QVERIFY(makeLock(portlock::lockFilePath(temporary.path(), line.slavePath()), uucpLock(ended)));

    holder.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    QVERIFY(holder.waitForStarted());
    const QByteArray holdersLock = uucpLock(holder.processId());
    bool locked = false;
    stepsInWhenAskedAbout = ended;
    stepIn = [&] { locked = makeLock(qtLock, holdersLock); };

    SerialControl control(settingsFor(line.slavePath()));
    const QString description = descriptionOfFailure([&] { control.setPortOpen(true); });
    QVERIFY2(locked, "the other program did not lock the port while the directories were read");
    QVERIFY2(description.contains(QStringLiteral("其他程式")), qPrintable(description));
    QVERIFY2(description.contains(
                     QStringLiteral("%1 held by process %2").arg(qtLock).arg(holder.processId())),
             qPrintable(description));
    QVERIFY(!control.isPortOpen());
    QCOMPARE(contentsOf(qtLock), holdersLock);
}

void SerialControlTest::lockThatReplacedTheProgramsOwnIsKept_data()
{
    QTest::addColumn<bool>("replaced");
    QTest::addColumn<bool>("byALoss"); // otherwise by closing

    QTest::newRow("own lock, closing") << false << false;
    QTest::newRow("replaced, closing") << true << false;
    QTest::newRow("replaced, the device lost") << true << true;
}

// Qt lets go of its lock by removing the file by name, whatever it holds by then: a lock another
// program made in its place while the port was held (taking this one's over, as Qt does after
// 30 s) must outlast the port.
void SerialControlTest::lockThatReplacedTheProgramsOwnIsKept()
{
    QFETCH(bool, replaced);
    QFETCH(bool, byALoss);

    PseudoTerminal line;
    const QString qtLock = portlock::lockFilePath(QStringLiteral("/var/lock"), line.slavePath());
    QProcess holder;
    const auto cleanUp = qScopeGuard([&] {
        holder.kill();
        holder.waitForFinished();
        QFile::remove(qtLock);
    });
    SerialControl control(settingsFor(line.slavePath()));
    control.setPortOpen(true);
    QCOMPARE(portlock::pidIn(contentsOf(qtLock)), QCoreApplication::applicationPid());

    QByteArray holdersLock;
    if (replaced) {
        holder.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        QVERIFY(holder.waitForStarted());
        holdersLock = uucpLock(holder.processId());
        const QString made = qtLock + QStringLiteral(".new");
        QVERIFY(makeLock(made, holdersLock));
        QVERIFY(QFile::exists(made) && ::rename(qPrintable(made), qPrintable(qtLock)) == 0);
    }
    if (byALoss) {
        QVERIFY(lose(line, line.onRealDriver() ? Loss::HungUp : Loss::FarEndClosed));
        QCOMPARE(descriptionOfLoss(control.input()).isEmpty(), false);
        QVERIFY(!control.isPortOpen());
    }
    QCOMPARE(descriptionOfFailure([&] { control.setPortOpen(false); }), QString());

    QCOMPARE(QFile::exists(qtLock), replaced);
    QCOMPARE(contentsOf(qtLock), holdersLock);
    const QStringList left = QDir(QStringLiteral("/var/lock"))
                                     .entryList({QFileInfo(qtLock).fileName() + u'*'},
                                                QDir::AllEntries | QDir::System | QDir::Hidden);
    QCOMPARE(left, replaced ? QStringList{QFileInfo(qtLock).fileName()} : QStringList());
}

// Qt takes over a stale lock only while it holds a second lock beside it: held elsewhere, Qt
// refuses the port and leaves the program's own lock to the program.
void SerialControlTest::ownLockGoesWhenQtTakesNoneOfItsOwn()
{
    PseudoTerminal line;
    const QString qtLock = portlock::lockFilePath(QStringLiteral("/var/lock"), line.slavePath());
    QLockFile removing(qtLock + QStringLiteral(".rmlock"));
    QVERIFY(removing.tryLock());

    SerialControl control(settingsFor(line.slavePath()));
    const QString description = descriptionOfFailure([&] { control.setPortOpen(true); });
    QVERIFY2(description.contains(QStringLiteral("其他程式")), qPrintable(description));
    QVERIFY(!QFile::exists(qtLock));
}

#endif

void SerialControlTest::outputPutsExactBytesOnTheLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("ascii") << "&h41" << QByteArray::fromHex("26683431");
    QTest::newRow("empty") << "" << QByteArray();
    QTest::newRow("Big5") << "中文" << QByteArray::fromHex("a4a4a4e5");
    QTest::newRow("code page 950 euro sign") << "€" << QByteArray::fromHex("a3e1");
    QTest::newRow("simplified character") << "们" << QByteArray("?");
    QTest::newRow("character beyond the basic plane") << "😀" << QByteArray("?");
    QTest::newRow("controls, spaces and NUL unchanged")
            << QString::fromUtf8(" a\r\n\t\0b ", 8) << QByteArray(" a\r\n\t\0b ", 8);
}

void SerialControlTest::outputPutsExactBytesOnTheLine()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);

    PseudoTerminal line;
    SerialControl control(settingsFor(line.slavePath()));
    control.setPortOpen(true);
    control.setOutput(text);
    control.setOutput(QStringLiteral("|"));

    QCOMPARE(line.read(bytes.size() + 1), bytes + '|');
    QCOMPARE(line.readNow(), QByteArray());
}

void SerialControlTest::longOutputIsNotTruncated()
{
    PseudoTerminal line;
    SerialControl control(settingsFor(line.slavePath()));
    control.setPortOpen(true);

    QString text;
    for (int i = 0; text.size() < 300'000; ++i)
        text += QString::number(i) + u' ';
    control.setOutput(text);

    // The guest's emulated UARTs carry a few tens of kilobytes a second on a busy machine.
    QByteArray onLine;
    QTRY_VERIFY_WITH_TIMEOUT((onLine += line.readNow()).size() >= text.size(), 60000);
    QCOMPARE(onLine, text.toLatin1());
}

void SerialControlTest::inputReturnsWhatArrived_data()
{
    QTest::addColumn<QByteArray>("arrivals");
    QTest::addColumn<QString>("text");

    QTest::newRow("nothing waiting") << QByteArray() << QString();
    QTest::newRow("ascii") << QByteArray("OK 41") << "OK 41";
    QTest::newRow("Big5") << QByteArray::fromHex("a4a4a4e5") << "中文";
    QTest::newRow("more than the classic 1024-byte buffer")
            << QByteArray(3000, 'x') << QString(3000, u'x');
    QTest::newRow("invalid bytes do not stop later text")
            << QByteArray::fromHex("41a42042a40a43a4a4") << QStringLiteral("A\uFFFD B\uFFFD\nC中");
    QTest::newRow("NUL") << QByteArray("a\0b", 3)
                         << QStringLiteral("a").append(QChar(0)).append(u'b');
}

void SerialControlTest::inputReturnsWhatArrived()
{
    SKIP_UNLESS_WINE_RECEIVES();
    QFETCH(QByteArray, arrivals);
    QFETCH(QString, text);

    PseudoTerminal line;
    SerialControl control(settingsFor(line.slavePath()));
    Arrivals takenIn(control);
    control.setPortOpen(true);
    line.write(arrivals);

    // On Linux no event loop runs between the arrival and the fetch: the driver still holds the
    // bytes.
    QVERIFY(takenIn.readyForAFetch(arrivals.size()));
    QCOMPARE(control.input().text, text);
    QCOMPARE(control.input().text, QString());
}

void SerialControlTest::inputTakesOnlyWhatCameSinceTheLastFetch()
{
    SKIP_UNLESS_WINE_RECEIVES();
    PseudoTerminal line;
    SerialControl control(settingsFor(line.slavePath()));
    Arrivals takenIn(control);
    control.setPortOpen(true);

    line.write("first");
    QTest::qWait(0);
    QVERIFY(takenIn.readyForAFetch(5));
    QCOMPARE(control.input().text, QStringLiteral("first"));
    line.write("second");
    QVERIFY(takenIn.readyForAFetch(6));
    QCOMPARE(control.input().text, QStringLiteral("second"));
}

void SerialControlTest::splitCharacterComesOutWholeOnTheLaterFetch()
{
    SKIP_UNLESS_WINE_RECEIVES();
    PseudoTerminal line;
    SerialControl control(settingsFor(line.slavePath()));
    Arrivals takenIn(control);
    control.setPortOpen(true);

    line.write(QByteArray::fromHex("41a4"));
    QVERIFY(takenIn.readyForAFetch(2));
    QCOMPARE(control.input().text, QStringLiteral("A"));
    line.write(QByteArray::fromHex("a442"));
    QVERIFY(takenIn.readyForAFetch(2));
    QCOMPARE(control.input().text, QStringLiteral("中B"));
}

void SerialControlTest::manyBytesBetweenTwoFetchesAllArrive()
{
    SKIP_UNLESS_WINE_RECEIVES();
    PseudoTerminal line;
    SerialControl control(settingsFor(line.slavePath()));
    control.setPortOpen(true);

    SKIP_ON_REAL_DRIVER(line, EMULATED_LINE_UNPACED);
    // More than the driver can hold, so the event loop has to keep taking bytes in meanwhile.
    const QByteArray arrivals(512 * 1024, 'y');
    QThread *device = QThread::create([&] { line.write(arrivals); });
    device->start();
    QTRY_VERIFY_WITH_TIMEOUT(device->isFinished(), 20000);
    delete device;

    const SerialControl::Reception received = fetchAll(control, arrivals.size());
    QCOMPARE(received.text, QString::fromLatin1(arrivals));
    QCOMPARE(received.droppedByteCount, 0);
}

void SerialControlTest::overflowIsCountedNotSilent()
{
    SKIP_UNLESS_WINE_RECEIVES();
    PseudoTerminal line;
    PortSettings settings = settingsFor(line.slavePath());
    settings.receiveLimit = 1000;
    SerialControl control(settings);
    Arrivals takenIn(control);
    control.setPortOpen(true);

    // The limit holds for everything held between two fetches, not for each arrival.
    for (const char arrival : {'x', 'y', 'z'}) {
        line.write(QByteArray(500, arrival));
        QVERIFY(takenIn.waitFor(500));
    }
    const SerialControl::Reception received = control.input();
    QCOMPARE(received.text, QString(500, u'x') + QString(500, u'y'));
    QCOMPARE(received.droppedByteCount, 500);
    QCOMPARE(control.input().droppedByteCount, 0);

    line.write("after");
    QVERIFY(takenIn.readyForAFetch(5));
    QCOMPARE(control.input().text, QStringLiteral("after"));
}

void SerialControlTest::everyOverflowBetweenTwoFetchesIsCounted()
{
    SKIP_UNLESS_WINE_RECEIVES();
    PseudoTerminal line;
    PortSettings settings = settingsFor(line.slavePath());
    settings.receiveLimit = 1000;
    SerialControl control(settings);
    Arrivals takenIn(control);
    control.setPortOpen(true);

    // Each arrival is taken in on its own, so the last two overflow one after the other.
    for (const char arrival : {'w', 'x', 'y', 'z'}) {
        line.write(QByteArray(500, arrival));
        QVERIFY(takenIn.waitFor(500));
    }
    const SerialControl::Reception received = control.input();
    QCOMPARE(received.text, QString(500, u'w') + QString(500, u'x'));
    QCOMPARE(received.droppedByteCount, 1000);
}

void SerialControlTest::splitCharacterAfterAReportedOverflowComesOutWhole()
{
    SKIP_UNLESS_WINE_RECEIVES();
    PseudoTerminal line;
    PortSettings settings = settingsFor(line.slavePath());
    settings.receiveLimit = 1000;
    SerialControl control(settings);
    Arrivals takenIn(control);
    control.setPortOpen(true);

    line.write(QByteArray(1200, 'x'));
    QVERIFY(takenIn.waitFor(1200));
    const SerialControl::Reception overflowing = control.input();
    QCOMPARE(overflowing.text, QString(1000, u'x'));
    QCOMPARE(overflowing.droppedByteCount, 200);

    // The fetch that reported the gap is past it: a lead byte held from now on is the first half
    // of a character, not bytes cut off by the gap.
    line.write(QByteArray::fromHex("41a4"));
    QVERIFY(takenIn.readyForAFetch(2));
    const SerialControl::Reception first = control.input();
    QCOMPARE(first.text, QStringLiteral("A"));
    line.write(QByteArray::fromHex("a442"));
    QVERIFY(takenIn.readyForAFetch(2));
    const SerialControl::Reception second = control.input();
    QCOMPARE(second.text, QStringLiteral("中B"));
    QCOMPARE(first.droppedByteCount + second.droppedByteCount, 0);
}

void SerialControlTest::sendAndArrivalFinishingTogether_data()
{
    QTest::addColumn<bool>("closing"); // otherwise a fetch

    QTest::newRow("then a fetch") << false;
    QTest::newRow("then closing with output queued") << true;
}

// A send and an arrival that both finish while the program is busy reach Qt together. What the
// user does next has to work: on Windows, a fetch or a close that waited through Qt Serial Port
// 6.4's own waits crashed after that (serialcontrol.cpp, waitForWriteProgress()).
void SerialControlTest::sendAndArrivalFinishingTogether()
{
    SKIP_UNLESS_WINE_RECEIVES();
    QFETCH(bool, closing);

    PseudoTerminal line;
    SerialControl control(settingsFor(line.slavePath()));
    Arrivals takenIn(control);
    control.setPortOpen(true);

    constexpr int rounds = 3;
    for (int round = 0; round < rounds; ++round) {
        control.setOutput(QStringLiteral("&h41"));
        // The write starts from the event loop; the device answers while the program is busy.
        QCoreApplication::processEvents();
        line.write("OK");
        QThread::msleep(200);
        QVERIFY(takenIn.waitFor(2));
    }
    if (closing) {
        control.setOutput(QStringLiteral("&h42"));
        QCOMPARE(descriptionOfFailure([&] { control.setPortOpen(false); }), QString());
        QCOMPARE(line.read(4 * rounds + 4), QByteArray("&h41").repeated(rounds) + "&h42");
    } else {
        QCOMPARE(control.input().text, QStringLiteral("OK").repeated(rounds));
        QCOMPARE(line.read(4 * rounds), QByteArray("&h41").repeated(rounds));
    }
}

void SerialControlTest::fullOutputQueueWaitsAndNothingIsLost_data()
{
    QTest::addColumn<int>("farEndBytesPerSecond"); // 0: the far end reads nothing meanwhile

    QTest::newRow("far end not reading") << 0;
    QTest::newRow("far end reading as a 9600 bit/s line") << 960;
}

void SerialControlTest::fullOutputQueueWaitsAndNothingIsLost()
{
    QFETCH(int, farEndBytesPerSecond);

    PseudoTerminal line;
    SerialControl control(settingsFor(line.slavePath()));
    control.setPortOpen(true);
    std::optional<PacedReader> farEnd;
    if (farEndBytesPerSecond > 0)
        farEnd.emplace(line, farEndBytesPerSecond);

    // More than the driver holds, so the second send meets a full queue.
    const QString first(20'000, u'f');
    const QString second = QStringLiteral("&hsecond");
    control.setOutput(first);
    if (farEnd)
        QTRY_VERIFY(farEnd->readSoFar() > 0);
    QCOMPARE(descriptionOfFailure([&] { control.setOutput(second); }), QString());

    const QByteArray expected = (first + second).toLatin1();
    QByteArray onLine = farEnd ? farEnd->stop() : QByteArray();
    onLine += line.read(expected.size() - onLine.size(), 20000);
    QCOMPARE(onLine, expected);
    QVERIFY(control.isPortOpen());
    QCOMPARE(descriptionOfFailure([&] { control.setPortOpen(false); }), QString());
}

void SerialControlTest::vanishedDeviceFailsTheNextSendAndReceive_data()
{
    addLossRows();
}

void SerialControlTest::vanishedDeviceFailsTheNextSendAndReceive()
{
    SKIP_UNDER_WINE(WINE_CANNOT_UNPLUG);
    QFETCH(Loss, loss);

    PseudoTerminal line;
    if (loss == Loss::FarEndClosed)
        SKIP_ON_REAL_DRIVER(line, NULL_MODEM_HIDES_FAR_END);
    SerialControl control(settingsFor(line.slavePath()));
    control.setPortOpen(true);
    line.write("before");
    QTRY_COMPARE(line.heldBySlave(), 0);

    if (!lose(line, loss))
        QSKIP("this system does not let the test hang up a terminal (TIOCVHANGUP)");
    // Right after the loss, before the event loop ran: the fetch itself meets it, and still gives
    // what arrived before.
    const SerialControl::Reception received = control.input();
    QCOMPARE(received.text, QStringLiteral("before"));
    QVERIFY(!control.isPortOpen());

    // That receive, the next one and a send.
    for (const QString &description :
         {descriptionOfLoss(received), descriptionOfLoss(control.input()),
          descriptionOfFailure([&] { control.setOutput("&h41"); })}) {
        QVERIFY2(description.startsWith(QStringLiteral("序列埠 %1 已無法使用，可能已被拔除。")
                                                .arg(line.slavePath())),
                 qPrintable(description));
        QVERIFY2(description.contains(QStringLiteral("系統訊息：")), qPrintable(description));
    }
    // A send refused for the loss never goes out: its own bytes are counted, not its characters.
    const QString refusedSend =
            descriptionOfFailure([&] { control.setOutput(QStringLiteral("&h中文12")); });
    QVERIFY2(refusedSend.contains(QStringLiteral("還有 8 位元組沒有送出")),
             qPrintable(refusedSend));
    // Nothing was waiting to go out, so ending is quiet.
    QCOMPARE(descriptionOfFailure([&] { control.setPortOpen(false); }), QString());
}

void SerialControlTest::lossThatCostOutputIsReportedWhenClosing_data()
{
    addLossRows();
}

void SerialControlTest::lossThatCostOutputIsReportedWhenClosing()
{
    SKIP_UNDER_WINE(WINE_CANNOT_UNPLUG);
    QFETCH(Loss, loss);

    PseudoTerminal line;
    if (loss == Loss::FarEndClosed)
        SKIP_ON_REAL_DRIVER(line, NULL_MODEM_HIDES_FAR_END);
    SerialControl control(settingsFor(line.slavePath()));
    control.setPortOpen(true);

    // The far end reads nothing, so most of this is still queued when the device goes.
    control.setOutput(QString(100'000, u'u'));
    QTRY_VERIFY(line.unreadByDevice() > 0);
    if (!lose(line, loss))
        QSKIP("this system does not let the test hang up a terminal (TIOCVHANGUP)");
    // Noticed by the event loop while nobody presses anything.
    QTRY_VERIFY(!control.isPortOpen());

    const QString description = descriptionOfFailure([&] { control.setPortOpen(false); });
    QVERIFY2(description.contains(QStringLiteral("拔除")), qPrintable(description));
    // On a UART the driver may hold all of it, and cannot tell how much of that got out.
    QVERIFY2(description.contains(
                     QRegularExpression(QStringLiteral("位元組(沒有送出|可能沒有送達)"))),
             qPrintable(description));
    // Reported once.
    QCOMPARE(descriptionOfFailure([&] { control.setPortOpen(false); }), QString());
}

void SerialControlTest::lossReportedByAStepIsNotReportedAgainWhenClosing()
{
    SKIP_UNDER_WINE(WINE_CANNOT_UNPLUG);
    PseudoTerminal line;
    SerialControl control(settingsFor(line.slavePath()));
    control.setPortOpen(true);
    control.setOutput(QString(100'000, u'u'));
    QTRY_VERIFY(line.unreadByDevice() > 0);
    // The emulated null modem hides its far end closing; a hang-up shows on every line.
    if (!lose(line, line.onRealDriver() ? Loss::HungUp : Loss::FarEndClosed))
        QSKIP("this system does not let the test hang up a terminal (TIOCVHANGUP)");
    QTRY_VERIFY(!control.isPortOpen());

    // On a UART the driver may hold all of it, and cannot tell how much of that got out.
    const QString description = descriptionOfLoss(control.input());
    QVERIFY2(description.contains(
                     QRegularExpression(QStringLiteral("位元組(沒有送出|可能沒有送達)"))),
             qPrintable(description));
    QCOMPARE(descriptionOfFailure([&] { control.setPortOpen(false); }), QString());
}

void SerialControlTest::lossAccountsForEveryByteSent_data()
{
    QTest::addColumn<int>("sends");
    QTest::addColumn<Loss>("loss");
    QTest::addColumn<Step>("step");

    const std::pair<const char *, Loss> losses[] = {{"far end closed", Loss::FarEndClosed},
                                                    {"hung up", Loss::HungUp}};
    const std::pair<const char *, Step> steps[] = {
            {"send", Step::Send}, {"receive", Step::Receive}, {"end", Step::End}};
    for (const int sends : {1, 2}) {
        for (const auto &[lossName, loss] : losses) {
            for (const auto &[stepName, step] : steps)
                QTest::addRow("%d sends, %s, then %s", sends, lossName, stepName)
                        << sends << loss << step;
        }
    }
}

// A pseudo-terminal's driver takes about 18 KiB and cannot say how much of it its far end got
// (its output queue always reads 0), so what it took counts as possibly undelivered: nothing
// sent may be left out of the report, and nothing delivered may be called unsent.
void SerialControlTest::lossAccountsForEveryByteSent()
{
    SKIP_UNDER_WINE(WINE_CANNOT_UNPLUG);
    QFETCH(int, sends);
    QFETCH(Loss, loss);
    QFETCH(Step, step);

    PseudoTerminal line;
    SKIP_ON_REAL_DRIVER(line, EMULATED_LINE_UNPACED);
    SerialControl control(settingsFor(line.slavePath()));
    control.setPortOpen(true);

    // Every press counts, not only the last.
    const QString text(200'002, u'v');
    for (int part = 0; part < sends; ++part)
        control.setOutput(text.mid(part * text.size() / sends, text.size() / sends));
    // The device takes a few KiB a little at a time, so that the driver passes output on while Qt
    // hands it more in several writes, then goes.
    PacedReader farEnd(line, 10 * 1024);
    QTRY_VERIFY(farEnd.readSoFar() >= 4096);
    QByteArray delivered = farEnd.stop();
    if (!lose(line, loss))
        QSKIP("this system does not let the test hang up a terminal (TIOCVHANGUP)");

    QString description;
    switch (step) {
    case Step::Send:
        description = descriptionOfFailure([&] { control.setOutput(QStringLiteral("&h41")); });
        break;
    case Step::Receive:
        description = descriptionOfLoss(control.input());
        break;
    case Step::End:
        description = descriptionOfFailure([&] { control.setPortOpen(false); });
        break;
    }
    QVERIFY2(description.contains(QStringLiteral("拔除")), qPrintable(description));
    // A far end still there may read what the driver had passed it before the hang-up.
    delivered += line.readNow();

    // A send refused for the loss is counted with it.
    const qint64 sentInAll = text.size() + (step == Step::Send ? 4 : 0);
    const qint64 unsent = countIn(description, QStringLiteral("沒有送出"));
    const qint64 maybeUndelivered = countIn(description, QStringLiteral("可能沒有送達"));
    const QString counts = QStringLiteral("%1 / delivered %2 of %3")
                                   .arg(description)
                                   .arg(delivered.size())
                                   .arg(sentInAll);
    QVERIFY2(unsent > 0, qPrintable(counts));
    QVERIFY2(maybeUndelivered >= 0, qPrintable(counts));
    QVERIFY2(unsent + delivered.size() <= sentInAll, qPrintable(counts));
    QVERIFY2(unsent + maybeUndelivered + delivered.size() >= sentInAll, qPrintable(counts));
}

void SerialControlTest::closingLetsPendingOutputGoOut()
{
    SKIP_UNDER_WINE(WINE_HIDES_WRITE_PROGRESS);
    PseudoTerminal line;
    SerialControl control(settingsFor(line.slavePath()));
    control.setPortOpen(true);

    // At a 9600 bit/s device's pace, so the line keeps moving but takes more than the give-up
    // time to carry what is still queued at the close, with pauses of seconds on a
    // pseudo-terminal, which takes more only after its far end has read about 2 KiB. The
    // pseudo-terminal itself holds 18,432 bytes: the rest has to go out through the close.
    constexpr int bytesPerSecond = 960;
    constexpr int giveUpSeconds = 10;
    PacedReader farEnd(line, bytesPerSecond);
    const QString text(18'432 + 15 * bytesPerSecond, u'q');
    control.setOutput(text);
    QCOMPARE(descriptionOfFailure([&] { control.setPortOpen(false); }), QString());
    QVERIFY(!control.isPortOpen());
    const qsizetype readWhileClosing = farEnd.readSoFar();

    QByteArray onLine = farEnd.stop();
    onLine += line.read(text.size() - onLine.size());
    QCOMPARE(onLine, text.toLatin1());

    // What the far end read while the close waited shows that the close outlasted the give-up
    // time: the give-up has to start again on every bit of progress.
    SKIP_ON_REAL_DRIVER(line, EMULATED_LINE_UNPACED);
    QVERIFY2(readWhileClosing > giveUpSeconds * bytesPerSecond,
             qPrintable(QString::number(readWhileClosing)));
}

void SerialControlTest::closingGivesUpOnAStuckLine()
{
    PseudoTerminal line;
    SKIP_ON_REAL_DRIVER(line, EMULATED_LINE_UNPACED);
    SerialControl control(settingsFor(line.slavePath()));
    control.setPortOpen(true);

    // Nobody reads the line: the driver fills up and the rest can never leave.
    const QString text(400 * 1024, u's');
    control.setOutput(text);
    const QString description = descriptionOfFailure([&] { control.setPortOpen(false); });
    QVERIFY(!control.isPortOpen());
    QVERIFY2(description.contains(QStringLiteral("位元組沒有送出")), qPrintable(description));
    SKIP_UNDER_WINE(WINE_HIDES_WRITE_PROGRESS);

    // The count is exact: what the far end can still read and what was never sent make the whole.
    const QByteArray onLine = line.read(text.size(), 2000);
    const QString unsent = QStringLiteral("關閉序列埠 %1 時，還有 %2 位元組沒有送出")
                                   .arg(line.slavePath())
                                   .arg(text.size() - onLine.size());
    QVERIFY2(description.contains(unsent),
             qPrintable(description + QStringLiteral(" / ") + unsent));
}

QTEST_GUILESS_MAIN(SerialControlTest)
#include "tst_serialcontrol.moc"
