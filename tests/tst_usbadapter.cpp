// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

// The real program on a machine with only USB serial devices, as its user meets it: in the guest
// of tools/guest/run-in-guest.sh with GUEST_HARDWARE=usb (tools/guest/usb-adapters.sh), which has
// no UART at ttyS0's address, QEMU's FTDI adapter (ftdi_sio) and the kernel's CDC-ACM gadget
// (cdc-acm), and udev. The test makes each one port 1 by the README's step, plays the device at
// its far end, and unplugs it. It skips anywhere else.
#include "desktopdriver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <utility>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

const QPoint sendBox(8 + 56, 32 + 12);
const QPoint sendButton(176 + 32, 8 + 12);
const QPoint receiveButton(176 + 32, 40 + 12);
const QRect receiveBoxText(8 + 3, 104 + 3, 113 - 6, 25 - 6);

const QString portOne = QStringLiteral("/dev/serial-text-exchange");
// Where the README's rule goes on a user's machine is /etc/udev/rules.d; the guest's /etc is the
// host's, read-only, and udev reads /run/udev/rules.d as well.
const QString ruleFile = QStringLiteral("/run/udev/rules.d/99-serial-text-exchange.rules");

// The number the description gives before `words`, or 0 where it gives none.
qint64 countIn(const QString &description, const QString &words)
{
    const QRegularExpression count(QStringLiteral("(\\d+) 位元組") + words);
    return count.match(description).captured(1).toLongLong();
}

QString udevadm(const QStringList &arguments)
{
    QProcess process;
    process.start(qEnvironmentVariable("UDEVADM"), arguments);
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The README's one step: the adapter's ID_SERIAL read with udevadm, put in the example rule the
// package ships, and udev's rules read again and applied. Without a rule, no link.
void makePortOne(const QString &device)
{
    QFile::remove(ruleFile);
    if (!device.isEmpty()) {
        const QRegularExpression serial(QStringLiteral("^ID_SERIAL=(.*)$"),
                                        QRegularExpression::MultilineOption);
        const QString identity =
                serial.match(udevadm({"info", "--query=property", "--name=" + device})).captured(1);
        QFile example(QStringLiteral(UDEV_RULE_EXAMPLE));
        QVERIFY(example.open(QIODevice::ReadOnly));
        const QRegularExpression rule(QStringLiteral("^#(SUBSYSTEM==.*ENV\\{ID_SERIAL\\}==\")"
                                                     "[^\"]*(\".*)$"),
                                      QRegularExpression::MultilineOption);
        const QRegularExpressionMatch line = rule.match(QString::fromUtf8(example.readAll()));
        QVERIFY2(line.hasMatch() && !identity.isEmpty(), qPrintable(identity));
        QFile rules(ruleFile);
        QVERIFY(rules.open(QIODevice::WriteOnly));
        rules.write((line.captured(1) + identity + line.captured(2) + u'\n').toUtf8());
    }
    udevadm({"control", "--reload"});
    udevadm({"trigger", "--settle", "--subsystem-match=tty"});
    QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(portOne).canonicalFilePath(), device, 20000);
    QCOMPARE(QFileInfo(portOne).isSymLink(), !device.isEmpty());
}

// The device at the line's far end: ttyS1, the UART on the FTDI adapter's far side, or ttyGS0,
// the gadget's side of the CDC-ACM board.
class FarEnd
{
public:
    explicit FarEnd(const QString &path)
        : fd(::open(QFile::encodeName(path).constData(),
                    O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC))
    {
        termios settings{};
        ::tcgetattr(fd, &settings);
        ::cfmakeraw(&settings);
        ::cfsetspeed(&settings, B9600);
        settings.c_cflag |= CLOCAL | CREAD;
        ::tcsetattr(fd, TCSANOW, &settings);
        ::tcflush(fd, TCIOFLUSH);
    }
    ~FarEnd() { ::close(fd); }
    FarEnd(const FarEnd &) = delete;
    FarEnd &operator=(const FarEnd &) = delete;

    bool isOpen() const { return fd >= 0; }
    void write(const QByteArray &bytes)
    {
        QCOMPARE(::write(fd, bytes.data(), bytes.size()), bytes.size());
    }
    int waiting() const
    {
        int count = 0;
        ::ioctl(fd, FIONREAD, &count);
        return count;
    }
    // Until `count` bytes came, or nothing more comes for `quietMs`.
    QByteArray read(qsizetype count, int quietMs = 5000)
    {
        QByteArray bytes;
        char chunk[4096];
        while (bytes.size() < count) {
            pollfd readable{fd, POLLIN, 0};
            if (::poll(&readable, 1, quietMs) != 1)
                break;
            const ssize_t got = ::read(fd, chunk, sizeof chunk);
            if (got <= 0)
                break;
            bytes.append(chunk, got);
        }
        return bytes;
    }

private:
    int fd;
};

// The program, started as its user starts it, with its standard error read by the test.
class Program
{
public:
    Program()
    {
        if (::pipe2(errors, O_CLOEXEC) != 0)
            return;
        ::fcntl(errors[0], F_SETFL, O_NONBLOCK);
        const QByteArray path = qEnvironmentVariableIsSet("PROGRAM_UNDER_TEST")
                ? qgetenv("PROGRAM_UNDER_TEST")
                : QByteArray(PROGRAM_PATH);
        char *argv[] = {const_cast<char *>(path.constData()), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
        if (::posix_spawn(&id, path.constData(), &actions, nullptr, argv, environ) != 0)
            id = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(errors[1]);
    }
    ~Program()
    {
        if (id > 0 && !hasEnded()) {
            ::kill(id, SIGKILL);
            ::waitpid(id, nullptr, 0);
        }
        ::close(errors[0]);
    }
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    pid_t pid() const { return id; }
    bool hasEnded()
    {
        if (!ended && id > 0 && ::waitpid(id, &status, WNOHANG) == id)
            ended = true;
        return ended;
    }
    int exitCode() const { return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1; }
    QString standardError()
    {
        char part[4096];
        ssize_t size;
        while ((size = ::read(errors[0], part, sizeof part)) > 0)
            written.append(part, size);
        return QString::fromUtf8(written);
    }

private:
    pid_t id = -1;
    int errors[2] = {-1, -1};
    QByteArray written;
    bool ended = false;
    int status = 0;
};

struct UsbLine
{
    QString device;
    QString farEnd;
};

QList<UsbLine> usbLines()
{
    if (!QFile::exists(QStringLiteral("/run/serial-text-exchange-guest")))
        return {};
    QList<UsbLine> lines;
    for (const QString &pair :
         qEnvironmentVariable("TEST_USB_LINES").split(u',', Qt::SkipEmptyParts)) {
        const QStringList ends = pair.split(u':');
        if (ends.size() == 2)
            lines.append({ends[0], ends[1]});
    }
    return lines;
}

UsbLine lineOf(const QString &kind)
{
    for (const UsbLine &line : usbLines()) {
        if (QFileInfo(line.device).fileName().startsWith(kind))
            return line;
    }
    return {};
}

// As a person pulls the plug: QEMU deletes the FTDI adapter when the host is asked; the gadget
// disconnects itself from its USB bus.
bool unplug(const QString &device)
{
    if (device.contains(QLatin1String("ttyACM"))) {
        QFile connection(qEnvironmentVariable("GADGET_UDC") + QStringLiteral("/soft_connect"));
        return connection.open(QIODevice::WriteOnly) && connection.write("disconnect\n") > 0;
    }
    QFile control(qEnvironmentVariable("HOST_CONTROL"));
    if (!control.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        return false;
    control.write("unplug adapter\n");
    QByteArray answer;
    char byte;
    while (answer.size() < 64 && control.read(&byte, 1) == 1 && byte != '\n')
        answer.append(byte);
    return answer == "unplugged";
}

// The report's words after the lost port's name, up to the system's own (its line on standard
// error has a space for the box's line break).
QString lossReportOf(const QString &written, const QString &device)
{
    const QString lost =
            QStringLiteral("序列埠 %1（%2）已無法使用，可能已被拔除。").arg(portOne, device);
    const qsizetype at = written.indexOf(lost);
    return at < 0 ? QString()
                  : written.mid(at + lost.size()).section(QStringLiteral(" 系統訊息："), 0, 0);
}

} // namespace

class UsbAdapterTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void machineWithOnlyUsbSerialDevicesIsToldWhichItHas();
    void adapterMadePortOneByTheReadmesStep_data();
    void adapterMadePortOneByTheReadmesStep();
    void cleanupTestCase();

private:
    DesktopDriver desktop;
};

void UsbAdapterTest::initTestCase()
{
    if (usbLines().size() != 2)
        QSKIP("needs the guest's USB adapter and CDC-ACM board: run in tools/guest/run-in-guest.sh "
              "with GUEST_HARDWARE=usb, through tools/guest/usb-adapters.sh");
    if (const QString reason = DesktopDriver::unavailableReason(); !reason.isEmpty())
        QSKIP(qPrintable(reason));
}

void UsbAdapterTest::cleanupTestCase()
{
    QFile::remove(ruleFile);
}

// No UART at ttyS0's address, whose node the kernel keeps, and no link: the report names what is
// plugged in, with udev's names for it, and the way to make one of them port 1.
void UsbAdapterTest::machineWithOnlyUsbSerialDevicesIsToldWhichItHas()
{
    makePortOne(QString());
    if (QTest::currentTestFailed())
        return;
    Program program;
    QVERIFY(program.pid() > 0);
    const QString report = desktop.waitForWindow(program.pid(), QStringLiteral("Form1"));
    QVERIFY(!report.isEmpty());
    const QString written = program.standardError();

    QStringList expected{QStringLiteral("無法開啟序列埠 /dev/ttyS0：這個裝置後面沒有序列埠硬體。"),
                         QStringLiteral("這台電腦沒有序列埠 1。"),
                         QStringLiteral("建立 /dev/serial-text-exchange")};
    const QDir byId(QStringLiteral("/dev/serial/by-id"));
    for (const UsbLine &line : usbLines()) {
        QString named = line.device;
        for (const QString &link : byId.entryList(QDir::System | QDir::NoDotAndDotDot)) {
            if (QFileInfo(byId.filePath(link)).canonicalFilePath() == line.device)
                named += QStringLiteral("（%1）").arg(byId.filePath(link));
        }
        expected << named;
    }
    for (const QString &part : std::as_const(expected))
        QVERIFY2(written.contains(part), qPrintable(written));
    QVERIFY(desktop.focus(report));
    QVERIFY(desktop.key(QStringLiteral("Return")));
    QTRY_VERIFY_WITH_TIMEOUT(program.hasEnded(), 10000);
    QCOMPARE(program.exitCode(), EXIT_FAILURE);
}

void UsbAdapterTest::adapterMadePortOneByTheReadmesStep_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("heldSize"); // sent while the far end reads nothing; 0: it always reads

    // Its far end stops reading, so that output waits in the driver's whole buffers when it goes:
    // a long send, then short ones, each of which takes a buffer of 10,240 bytes that the driver
    // counts whole, far more in all than was ever sent.
    QTest::newRow("CDC-ACM board") << "ttyACM" << 40'000;
    // QEMU's adapter stops the whole machine while its far end takes nothing: it always reads.
    // Last, as nothing plugs it in again.
    QTest::newRow("FTDI adapter") << "ttyUSB" << 0;
}

// Made port 1 by the README's step, the adapter is opened by its own name, takes what is sent and
// gives what its device sends; unplugged, the next press reports it, counting the refused send
// exactly and what the driver held as at most.
void UsbAdapterTest::adapterMadePortOneByTheReadmesStep()
{
    QFETCH(QString, kind);
    QFETCH(int, heldSize);
    const UsbLine line = lineOf(kind);
    QVERIFY2(QFile::exists(line.device), qPrintable(line.device));
    makePortOne(line.device);
    if (QTest::currentTestFailed())
        return;
    FarEnd device(line.farEnd);
    QVERIFY(device.isOpen());

    Program program;
    QVERIFY(program.pid() > 0);
    const QString window = desktop.waitForWindow(program.pid(), QStringLiteral("Form1"));
    QVERIFY(!window.isEmpty());
    QVERIFY2(!program.hasEnded(), qPrintable(program.standardError()));
    const QString deviceName = QFileInfo(line.device).fileName();
    QVERIFY(QFile::exists(QStringLiteral("/run/lock/LCK..") + deviceName));
    QVERIFY(!QFile::exists(QStringLiteral("/run/lock/LCK..serial-text-exchange")));

    QVERIFY(desktop.type(QStringLiteral("41")));
    QVERIFY(desktop.click(window, sendButton));
    QCOMPARE(device.read(4), QByteArray("&h41"));
    // The bytes cross the emulated USB bus a moment after they are written: pressed again until
    // they are there.
    device.write("OK");
    QVERIFY(QTest::qWaitFor(
            [&] {
                return desktop.click(window, receiveButton)
                        && QTest::qWaitFor(
                                [&] { return desktop.drawnWidth(window, receiveBoxText) > 0; },
                                1000);
            },
            20000));

    qint64 sent = 4;
    qint64 arrived = 4;
    if (heldSize > 0) {
        QVERIFY(desktop.click(window, sendBox));
        QVERIFY(desktop.key(QStringLiteral("ctrl+a")));
        QVERIFY(desktop.paste(QString(heldSize, u'x')));
        QVERIFY(desktop.click(window, sendButton));
        sent += 2 + heldSize;
        QVERIFY(desktop.click(window, sendBox));
        QVERIFY(desktop.key(QStringLiteral("ctrl+a")));
        QVERIFY(desktop.type(QStringLiteral("41")));
        for (int press = 0; press < 10; ++press)
            QVERIFY(desktop.click(window, sendButton));
        sent += 10 * 4;
        // The device takes some of it in, and then nothing more. Its side hangs up with the
        // unplugging and drops what it held unread, so only what it surely got is known.
        QTRY_VERIFY_WITH_TIMEOUT(device.waiting() > 0, 10000);
        int before = -1;
        QVERIFY(QTest::qWaitFor(
                [&] {
                    const int now = device.waiting();
                    return std::exchange(before, now) == now;
                },
                20000));
        arrived += device.waiting();
    }
    QVERIFY(unplug(line.device));
    // The refused send: "&h41" again.
    QVERIFY(desktop.click(window, sendButton));
    sent += 4;
    const QString report = desktop.waitForWindow(program.pid(), QStringLiteral("Form1"), window);
    QVERIFY(!report.isEmpty());
    const QString written = program.standardError();
    const QString counts = lossReportOf(written, line.device);
    QVERIFY2(!counts.isEmpty(), qPrintable(written));

    const qint64 unsent = countIn(counts, QStringLiteral("沒有送出"));
    const qint64 maybeUndelivered = countIn(counts, QStringLiteral("可能沒有送達"));
    const QString figures = QStringLiteral("%1 / sent %2, the device read %3")
                                    .arg(written.trimmed())
                                    .arg(sent)
                                    .arg(arrived);
    qInfo().noquote() << figures;
    if (heldSize == 0) {
        QCOMPARE(counts, QStringLiteral("還有 4 位元組沒有送出。"));
    } else {
        // The short sends wait in the program's queue while the driver's buffers are busy.
        QVERIFY2(unsent == 4 + 10 * 4, qPrintable(figures));
        QVERIFY2(maybeUndelivered > 0, qPrintable(figures));
        QVERIFY2(unsent + arrived <= sent, qPrintable(figures));
        QVERIFY2(unsent + maybeUndelivered <= sent, qPrintable(figures));
    }
    QVERIFY(desktop.focus(report));
    QVERIFY(desktop.key(QStringLiteral("Return")));
    QTRY_VERIFY_WITH_TIMEOUT(program.hasEnded(), 10000);
    QCOMPARE(program.exitCode(), EXIT_FAILURE);
}

QTEST_GUILESS_MAIN(UsbAdapterTest)
#include "tst_usbadapter.moc"
