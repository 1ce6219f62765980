// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

// The port layer on the kernel's own serial drivers, where output waits in the driver's queue as
// it does on a real port, in the virtual machine of tools/guest/run-in-guest.sh: two emulated
// UARTs joined as a null modem, or the kernel's CDC-ACM gadget as a USB board. A pseudo-terminal's
// queue always reads 0, so none of this can be seen there. The emulated null modem is not paced
// (it carries bytes far faster than 9600 bit/s), so the tests make a slow or stuck line there by
// holding the driver's output and releasing it in steps. USB drivers ignore such holds; the
// gadget's far end paces its line itself, and stops it by reading nothing.

#include "failuredescription.h"
#include "pacedreader.h"
#include "pseudoterminal.h"
#include "serialcontrol.h"
#include "settingsfor.h"

#include <QRegularExpression>
#include <QTest>

#include <QElapsedTimer>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

// tcflow() stops a UART's output; a USB serial driver goes on regardless.
#define SKIP_WHERE_HOLDS_ARE_IGNORED(line)                          \
    do {                                                            \
        if ((line).onCdcAcm())                                      \
            QSKIP("USB serial drivers do not honour tcflow holds"); \
    } while (false)

namespace {

// The number the description gives before `words`, or 0 where it gives none.
qint64 countIn(const QString &description, const QString &words)
{
    const QRegularExpression count(QStringLiteral("(\\d+) 位元組") + words);
    return count.match(description).captured(1).toLongLong();
}

// Writes `text` and waits until the driver holds all of it that fits, its output held.
void queueHeldOutput(PseudoTerminal &line, SerialControl &control, const QString &text,
                     int expectedInDriver)
{
    line.holdOutput(true);
    control.setOutput(text);
    QTRY_COMPARE(line.heldInDriver(), expectedInDriver);
}

} // namespace

class RealDriverTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void closingWaitsWhileTheDriverQueueGoesDown_data();
    void closingWaitsWhileTheDriverQueueGoesDown();
    void closingGivesUpAndCountsWhatTheDriverHeld_data();
    void closingGivesUpAndCountsWhatTheDriverHeld();
    void lossWhileTheDriverHoldsOutputCountsIt();
    void closingOnCdcAcmNeverOverstatesWhatWasLost_data();
    void closingOnCdcAcmNeverOverstatesWhatWasLost();
};

void RealDriverTest::initTestCase()
{
    PseudoTerminal line;
    if (!line.onRealDriver())
        QSKIP("needs two UARTs joined as a null modem: run in tools/guest/run-in-guest.sh with "
              "TEST_SERIAL_LINE=/dev/ttyS0:/dev/ttyS1");
}

void RealDriverTest::closingWaitsWhileTheDriverQueueGoesDown_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("inDriver");
    QTest::addColumn<int>("steps");

    // Held for less than the give-up time, then let go: closing must not stop with it left.
    QTest::newRow("one byte held a while") << 1 << 1 << 1;
    // Three seconds a step: the close takes longer than the give-up time in all, and the line
    // moves within every give-up time. A step lets out what the driver holds and what Qt hands
    // it meanwhile, about 7 KB here, so output is left for the last step.
    QTest::newRow("queue going down in steps") << 60'000 << 4095 << 5;
}

void RealDriverTest::closingWaitsWhileTheDriverQueueGoesDown()
{
    QFETCH(int, size);
    QFETCH(int, inDriver);
    QFETCH(int, steps);

    PseudoTerminal line;
    SKIP_WHERE_HOLDS_ARE_IGNORED(line);
    SerialControl control(settingsFor(line.slavePath()));
    control.setPortOpen(true);
    const QString text(size, u'w');
    queueHeldOutput(line, control, text, inDriver);

    // The device takes some bytes every few seconds, and the rest at the last step. The emulated
    // line carries a released queue at once, so output is let go only until the queue moves.
    std::atomic_int stepsTaken{0};
    std::thread device([&] {
        for (int step = 1; step <= steps; ++step) {
            std::this_thread::sleep_for(std::chrono::seconds(3));
            const int before = line.heldInDriver();
            line.holdOutput(false);
            if (step < steps) {
                while (before > 0 && line.heldInDriver() == before)
                    std::this_thread::yield();
                line.holdOutput(true);
            }
            ++stepsTaken;
        }
    });
    const QString description = descriptionOfFailure([&] { control.setPortOpen(false); });
    const int stepsBeforeClosed = stepsTaken;
    device.join();

    QCOMPARE(description, QString());
    QCOMPARE(stepsBeforeClosed, steps);
    QCOMPARE(line.read(size, 30000), text.toLatin1());
}

void RealDriverTest::closingGivesUpAndCountsWhatTheDriverHeld_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("expectedInDriver");

    QTest::newRow("all of it in the driver") << 3000 << 3000;
    // The driver's queue takes 4095 bytes; the rest waits in Qt's.
    QTest::newRow("more than the driver holds") << 10'000 << 4095;
}

void RealDriverTest::closingGivesUpAndCountsWhatTheDriverHeld()
{
    QFETCH(int, size);
    QFETCH(int, expectedInDriver);

    PseudoTerminal line;
    SKIP_WHERE_HOLDS_ARE_IGNORED(line);
    SerialControl control(settingsFor(line.slavePath()));
    control.setPortOpen(true);
    queueHeldOutput(line, control, QString(size, u's'), expectedInDriver);

    const QString description = descriptionOfFailure([&] { control.setPortOpen(false); });
    QVERIFY(!control.isPortOpen());
    const QString unsent = QStringLiteral("還有 %1 位元組沒有送出。").arg(size);
    QVERIFY2(description.endsWith(unsent),
             qPrintable(description + QStringLiteral(" / ") + unsent));

    // Dropped, not left to go out later: the count stays exact.
    line.holdOutput(false);
    QCOMPARE(line.read(1, 1000), QByteArray());
}

void RealDriverTest::lossWhileTheDriverHoldsOutputCountsIt()
{
    PseudoTerminal line;
    SKIP_WHERE_HOLDS_ARE_IGNORED(line);
    SerialControl control(settingsFor(line.slavePath()));
    control.setPortOpen(true);
    constexpr int size = 10'000;
    queueHeldOutput(line, control, QString(size, u'l'), 4095);

    if (!line.hangUp())
        QSKIP("this system does not let the test hang up a terminal (TIOCVHANGUP)");
    QTRY_VERIFY(!control.isPortOpen());

    // The driver drops its queue with the hang-up, and no longer tells how much of it the device
    // got: those bytes are counted as may not have arrived, the rest as never sent.
    const QString description = descriptionOfFailure([&] { control.setPortOpen(false); });
    const QString counts =
            QStringLiteral("還有 %1 位元組沒有送出，另有最多 %2 位元組可能沒有送達。")
                    .arg(size - 4095)
                    .arg(4095);
    QVERIFY2(description.contains(counts),
             qPrintable(description + QStringLiteral(" / ") + counts));
}

void RealDriverTest::closingOnCdcAcmNeverOverstatesWhatWasLost_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("farEndBytesPerSecond"); // 0: it reads nothing until the port is closed

    QTest::newRow("far end reading nothing") << 30'002 << 0;
    // The gadget's side takes in some 20 KB at once; each 10,240-byte buffer after that takes
    // 10.7 s at this pace, and only then does the count move.
    QTest::newRow("far end reading as a 9600 bit/s line") << 60'002 << 960;
}

// cdc-acm counts every write buffer in flight whole, however little it holds, and cannot drop
// them: what closing reports as never sent must not have arrived, and what it gives as at most
// must hold the rest, never more than was sent. A line that moves, however slowly, is not given
// up on.
void RealDriverTest::closingOnCdcAcmNeverOverstatesWhatWasLost()
{
    QFETCH(int, size);
    QFETCH(int, farEndBytesPerSecond);
    PseudoTerminal line;
    if (!line.onCdcAcm())
        QSKIP("needs a line whose far end can stop it: run in the guest's CDC-ACM board "
              "(tools/guest/usb-adapters.sh) with TEST_SERIAL_LINE=/dev/ttyACM0:/dev/ttyGS0");
    SerialControl control(settingsFor(line.slavePath()));
    control.setPortOpen(true);
    std::optional<PacedReader> farEnd;
    if (farEndBytesPerSecond > 0)
        farEnd.emplace(line, farEndBytesPerSecond);

    control.setOutput(QString(size, u'a'));
    line.letGoOfTheProgramsSide();
    QElapsedTimer closing;
    closing.start();
    const QString description = descriptionOfFailure([&] { control.setPortOpen(false); });
    const qint64 closedAfterMs = closing.elapsed();
    QByteArray arrived = farEnd ? farEnd->stop() : QByteArray();
    arrived += line.read(size - arrived.size(), 5000);

    const qint64 unsent = countIn(description, QStringLiteral("沒有送出"));
    const qint64 maybeUndelivered = countIn(description, QStringLiteral("可能沒有送達"));
    const QString figures = QStringLiteral("\"%1\" after %2 ms; the far end read %3 of %4")
                                    .arg(description)
                                    .arg(closedAfterMs)
                                    .arg(arrived.size())
                                    .arg(size);
    qInfo().noquote() << figures;
    if (farEnd) {
        QCOMPARE(description, QString());
        QCOMPARE(arrived, QByteArray(size, 'a'));
        return;
    }
    QVERIFY2(unsent + arrived.size() <= size, qPrintable(figures));
    QVERIFY2(unsent + maybeUndelivered + arrived.size() >= size, qPrintable(figures));
    QVERIFY2(unsent + maybeUndelivered <= size, qPrintable(figures));
    QVERIFY2(description.startsWith(QStringLiteral("關閉序列埠 %1 時，").arg(line.slavePath())),
             qPrintable(figures));
}

QTEST_GUILESS_MAIN(RealDriverTest)
#include "tst_realdriver.moc"
