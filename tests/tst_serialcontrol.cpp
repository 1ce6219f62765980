#include "pseudoterminal.h"
#include "settingsfor.h"
#include "serialcontrol.h"
#include "serialerror.h"
#include "wineskips.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

namespace {

QString descriptionOfFailure(const std::function<void()> &step)
{
    try {
        step();
    } catch (const SerialError &error) {
        return error.description();
    }
    return {};
}

} // namespace

class SerialControlTest : public QObject
{
    Q_OBJECT

private slots:
    void portOneIsTheFirstSerialDevice();
    void opensWithTheFixedLineSettings();
    void openFailureNamesDeviceAndReason_data();
    void openFailureNamesDeviceAndReason();
    void outputPutsExactBytesOnTheLine_data();
    void outputPutsExactBytesOnTheLine();
    void longOutputIsNotTruncated();
    void inputReturnsWhatArrived_data();
    void inputReturnsWhatArrived();
    void inputTakesOnlyWhatCameSinceTheLastFetch();
    void splitCharacterComesOutWholeOnTheLaterFetch();
    void manyBytesBetweenTwoFetchesAllArrive();
    void overflowIsCountedNotSilent();
    void vanishedDeviceFailsTheNextSendAndReceive();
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

#ifdef Q_OS_WIN
    const QString missingDevice = QStringLiteral("COM99");
    const QString notASerialDevice = QStringLiteral("NUL");
#else
    const QString missingDevice = QStringLiteral("/dev/no-such-serial-device");
    const QString notASerialDevice = QStringLiteral("/dev/null");
#endif
    QTest::newRow("missing device")
            << missingDevice << false << QByteArray("Big5") << "找不到這個裝置";
#ifdef Q_OS_WIN
    // Qt for Windows reports a device that takes no serial settings as a resource error, the same
    // as a failing driver.
    QTest::newRow("not a serial device")
            << notASerialDevice << false << QByteArray("Big5") << "裝置無法使用";
#else
    QTest::newRow("not a serial device")
            << notASerialDevice << false << QByteArray("Big5") << "不是序列埠";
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
    if (runsUnderWine()) // closing drains what Wine holds back (see WINE_WRITES_ONCE)
        control.setPortOpen(false);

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

    QByteArray onLine;
    QTRY_VERIFY_WITH_TIMEOUT((onLine += line.readNow()).size() >= text.size(), 10000);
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
    SKIP_UNDER_WINE(WINE_CANNOT_RECEIVE);
    QFETCH(QByteArray, arrivals);
    QFETCH(QString, text);

    PseudoTerminal line;
    SerialControl control(settingsFor(line.slavePath()));
    control.setPortOpen(true);
    line.write(arrivals);

    // No event loop runs between the arrival and the fetch: the driver still holds the bytes.
    QCOMPARE(control.input(), text);
    QCOMPARE(control.input(), QString());
}

void SerialControlTest::inputTakesOnlyWhatCameSinceTheLastFetch()
{
    SKIP_UNDER_WINE(WINE_CANNOT_RECEIVE);
    PseudoTerminal line;
    SerialControl control(settingsFor(line.slavePath()));
    control.setPortOpen(true);

    line.write("first");
    QTest::qWait(0);
    QCOMPARE(control.input(), QStringLiteral("first"));
    line.write("second");
    QCOMPARE(control.input(), QStringLiteral("second"));
}

void SerialControlTest::splitCharacterComesOutWholeOnTheLaterFetch()
{
    SKIP_UNDER_WINE(WINE_CANNOT_RECEIVE);
    PseudoTerminal line;
    SerialControl control(settingsFor(line.slavePath()));
    control.setPortOpen(true);

    line.write(QByteArray::fromHex("41a4"));
    QCOMPARE(control.input(), QStringLiteral("A"));
    line.write(QByteArray::fromHex("a442"));
    QCOMPARE(control.input(), QStringLiteral("中B"));
}

void SerialControlTest::manyBytesBetweenTwoFetchesAllArrive()
{
    SKIP_UNDER_WINE(WINE_CANNOT_RECEIVE);
    PseudoTerminal line;
    SerialControl control(settingsFor(line.slavePath()));
    control.setPortOpen(true);

    // More than the driver can hold, so the event loop has to keep taking bytes in meanwhile.
    const QByteArray arrivals(512 * 1024, 'y');
    QThread *device = QThread::create([&] { line.write(arrivals); });
    device->start();
    QTRY_VERIFY_WITH_TIMEOUT(device->isFinished(), 20000);
    delete device;

    QCOMPARE(control.input().size(), arrivals.size());
    QCOMPARE(control.takeDroppedByteCount(), 0);
}

void SerialControlTest::overflowIsCountedNotSilent()
{
    SKIP_UNDER_WINE(WINE_CANNOT_RECEIVE);
    PseudoTerminal line;
    PortSettings settings = settingsFor(line.slavePath());
    settings.receiveLimit = 1000;
    SerialControl control(settings);
    control.setPortOpen(true);

    line.write(QByteArray(1500, 'z'));
    QCOMPARE(control.input(), QString(1000, u'z'));
    QCOMPARE(control.takeDroppedByteCount(), 500);
    QCOMPARE(control.takeDroppedByteCount(), 0);

    line.write("after");
    QCOMPARE(control.input(), QStringLiteral("after"));
}

void SerialControlTest::vanishedDeviceFailsTheNextSendAndReceive()
{
    SKIP_UNDER_WINE(WINE_CANNOT_UNPLUG);
    PseudoTerminal line;
    SerialControl control(settingsFor(line.slavePath()));
    control.setPortOpen(true);

    line.closeMaster();
    // Qt would report the vanished device again on every pass of the event loop; the control has
    // to stop that by letting go of the port.
    QTRY_VERIFY(!control.isPortOpen());

    for (const auto &step : {std::function<void()>([&] { control.input(); }),
                             std::function<void()>([&] { control.setOutput("&h41"); })}) {
        const QString description = descriptionOfFailure(step);
        QVERIFY2(description.contains(line.slavePath()), qPrintable(description));
        QVERIFY2(description.contains(QStringLiteral("拔除")), qPrintable(description));
    }
    control.setPortOpen(false);
}

void SerialControlTest::closingLetsPendingOutputGoOut()
{
    PseudoTerminal line;
    SerialControl control(settingsFor(line.slavePath()));
    control.setPortOpen(true);

    // More than the driver takes at once, so most of it is still in Qt's buffer at the close.
    const QString text(200 * 1024, u'q');
    QByteArray onLine;
    QThread *device = QThread::create([&] { onLine = line.read(text.size(), 20000); });
    device->start();

    control.setOutput(text);
    control.setPortOpen(false);
    device->wait();
    delete device;

    QVERIFY(!control.isPortOpen());
    QCOMPARE(onLine.size(), text.size());
}

void SerialControlTest::closingGivesUpOnAStuckLine()
{
    PseudoTerminal line;
    SerialControl control(settingsFor(line.slavePath()));
    control.setPortOpen(true);

    // Nobody reads the line: the driver fills up and the rest can never leave.
    control.setOutput(QString(400 * 1024, u's'));
    const QString description = descriptionOfFailure([&] { control.setPortOpen(false); });

    QVERIFY(!control.isPortOpen());
    QVERIFY2(description.contains(QStringLiteral("沒有送出")), qPrintable(description));
}

QTEST_GUILESS_MAIN(SerialControlTest)
#include "tst_serialcontrol.moc"
