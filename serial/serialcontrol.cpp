// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#include "serialcontrol.h"

#include "devicestate.h"
#include "portlock.h"
#include "serialerror.h"

#include <QDeadlineTimer>
#include <QThread>

#ifdef Q_OS_WIN
#include <QEventLoop>
#include <QTimer>
#endif

namespace {

// Closing gives up on output that has not moved for this long, so a stuck line cannot hold the
// program open. A line that moves is never judged stuck: a full 4 KiB driver queue takes about
// 4.3 s at 9600 bit/s, and a pseudo-terminal takes more only after its far end read about 2 KiB.
constexpr int drainStallLimitMs = 10000;

// Output that will not or may not have reached the device; the second part is only an upper
// bound, and says so.
QString unsentDescription(qint64 unsent, qint64 maybeUndelivered)
{
    if (maybeUndelivered == 0)
        return QStringLiteral("還有 %1 位元組沒有送出。").arg(unsent);
    if (unsent == 0)
        return QStringLiteral("最多 %1 位元組可能沒有送達。").arg(maybeUndelivered);
    return QStringLiteral("還有 %1 位元組沒有送出，另有最多 %2 位元組可能沒有送達。")
            .arg(unsent)
            .arg(maybeUndelivered);
}

QString openFailureReason(QSerialPort::SerialPortError error)
{
    switch (error) {
    case QSerialPort::DeviceNotFoundError:
        return QStringLiteral("找不到這個裝置。");
    case QSerialPort::PermissionError:
        return QStringLiteral("裝置正由其他程式使用，或沒有使用權限。");
    case QSerialPort::UnsupportedOperationError:
        return QStringLiteral("這個裝置不是序列埠。");
    default:
        return QStringLiteral("裝置無法使用。");
    }
}

// Waits up to 10 ms for a write to finish. Qt Serial Port 6.4 on Windows hands finished reads
// and writes over either from the event loop or from its synchronous waits (waitForBytesWritten,
// waitForReadyRead); when the event loop takes several at once, the count those waits go by is
// left too high, and a later wait takes over a finished operation that is not there and crashes
// on a null pointer ("read access to 0000000000000008"). Later releases keep the count right. So
// on Windows the event loop hands finished writes over here too, and takes no user input
// meanwhile: closing runs inside a button's or the window's own handler.
void waitForWriteProgress(QSerialPort &port)
{
#ifdef Q_OS_WIN
    QEventLoop loop;
    QTimer::singleShot(10, &loop, &QEventLoop::quit);
    QObject::connect(&port, &QSerialPort::bytesWritten, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
#else
    port.waitForBytesWritten(10);
#endif
}

} // namespace

SerialControl::SerialControl(const PortSettings &settings, QObject *parent)
    : QObject(parent),
      portSettings(settings),
      received(settings.receiveLimit, settings.encoding),
      outgoing(settings.encoding)
{
    connect(&port, &QSerialPort::readyRead, this, &SerialControl::keepArrivals);
    connect(&port, &QSerialPort::errorOccurred, this, &SerialControl::onPortError);
    connect(&port, &QSerialPort::bytesWritten, this, &SerialControl::noteCarriedOutput);
}

void SerialControl::setPortOpen(bool open)
{
    if (!open)
        close();
    else if (!isPortOpen())
        this->open();
}

bool SerialControl::isPortOpen() const
{
    return port.isOpen();
}

void SerialControl::setOutput(const QString &text)
{
    const QByteArray bytes = outgoing.encode(text);
    // A send refused for a loss never goes out either, and is counted with the loss.
    checkDevice(QSerialPort::NoError);
    if (!lostReason.isEmpty()) {
        lostOutput += bytes.size();
        throw lossReport();
    }
    // Only Qt's queue takes the bytes here; the event loop hands them on as the driver makes
    // room. Pushing them at once with flush() meets a full driver queue with EAGAIN.
    const qint64 written = port.write(bytes);
    handedToQt += qMax<qint64>(written, 0);
    if (written != bytes.size())
        throw SerialError(
                QStringLiteral("無法寫入%1。\n系統訊息：%2").arg(portName(), port.errorString()));
}

QString SerialControl::input()
{
    if (port.isOpen()) {
#ifndef Q_OS_WIN
        // Bytes the driver already holds reach Qt only when the event loop runs; take them in now.
        // On Windows Qt takes them in through its own asynchronous wait, as they come, and its
        // synchronous waits can crash (waitForWriteProgress()).
        port.waitForReadyRead(0);
#endif
        checkDevice(QSerialPort::NoError);
    }
    return received.takeText();
}

qint64 SerialControl::takeDroppedByteCount()
{
    return received.takeDroppedByteCount();
}

void SerialControl::throwIfLost()
{
    checkDevice(QSerialPort::NoError);
    if (!lostReason.isEmpty())
        throw lossReport();
}

void SerialControl::open()
{
    // A Qt built without ICU (as Qt's own Windows builds are) has no Big5 converter; sending and
    // receiving would silently lose every character.
    if (!outgoing.isAvailable() || !received.canDecode()) {
        throw SerialError(QStringLiteral("無法開啟%1：這個系統沒有 %2 文字編碼。")
                                  .arg(portName(), QLatin1String(portSettings.encoding)));
    }
    // Qt's own lock takes over a lock file in another program's format as stale, even while that
    // program holds the port; one made after this look would meet this program's own lock.
    QString holder = portlock::otherHolder(portSettings.device);
    if (holder.isEmpty())
        holder = ownLock.take(portSettings.device);
    if (!holder.isEmpty()) {
        throw SerialError(
                QStringLiteral("無法開啟%1：%2\n系統訊息：%3")
                        .arg(portName(), openFailureReason(QSerialPort::PermissionError), holder));
    }
    port.setPortName(portSettings.device);
    port.setBaudRate(portSettings.baudRate);
    port.setDataBits(portSettings.dataBits);
    port.setParity(portSettings.parity);
    port.setStopBits(portSettings.stopBits);
    port.setFlowControl(portSettings.flowControl);
    if (!port.open(QIODevice::ReadWrite)) {
        const SerialError failure(
                QStringLiteral("無法開啟%1：%2\n系統訊息：%3")
                        .arg(portName(), openFailureReason(port.error()), port.errorString()));
        ownLock.release([] {});
        throw failure;
    }
    driverCountsOutput = devicestate::countsHeldOutput(port);
    lostReason.clear();
    lostOutput = 0;
    lostUndelivered = 0;
    handedToQt = 0;
    carriedForCertain = 0;
}

void SerialControl::close()
{
    drainOutput();
    // What the driver still holds is dropped rather than left to go out after the port is let
    // go, so that the count is exact.
    const qint64 unsent =
            port.isOpen() ? port.bytesToWrite() + devicestate::dropOutputBeyondQt(port) : 0;
    releasePort();
    // The loss is reported here only when it cost output not reported yet.
    if (lostOutput > 0 || lostUndelivered > 0)
        throw lossReport();
    if (unsent > 0)
        throw SerialError(
                QStringLiteral("關閉%1時，%2").arg(portName(), unsentDescription(unsent, 0)));
}

// Output waits first in Qt's queue, until the event loop writes it, and then in the driver,
// until the line has carried it; closing drops both. Progress is what the line has taken: less
// waiting in all, or less in the driver, which on Windows is the only sign of a long write
// moving (at 9600 bit/s one of Qt's writes can take longer than the give-up time).
void SerialControl::drainOutput()
{
    qint64 pending = pendingOutput();
    qint64 inDriver = devicestate::outputHeldByDriver(port).value_or(0);
    QDeadlineTimer stall(drainStallLimitMs);
    while (pending > 0 && port.isOpen() && !stall.hasExpired()) {
        if (port.bytesToWrite() > 0)
            waitForWriteProgress(port);
        else
            QThread::msleep(10);
        checkDevice(QSerialPort::NoError);
        if (!port.isOpen())
            return;
        const qint64 left = pendingOutput();
        const qint64 leftInDriver = devicestate::outputHeldByDriver(port).value_or(0);
        if (left < pending || leftInDriver < inDriver)
            stall.setRemainingTime(drainStallLimitMs);
        pending = left;
        inDriver = leftInDriver;
    }
}

// Output the line has not carried yet: what waits in Qt's queue and in the driver's. A driver
// that cannot count its queue (a pseudo-terminal) is not waited for: its far end reads at its
// own pace, also after the close.
qint64 SerialControl::pendingOutput()
{
    noteCarriedOutput();
    const qint64 inDriver = driverCountsOutput ? handedToDriver() - carriedForCertain : 0;
    return port.bytesToWrite() + inDriver;
}

// Qt hands the driver bytes from the event loop and says so only once the driver takes more, so
// the driver is asked whenever the port is looked at; what it held before a loss is an upper
// bound on what the loss cost: every byte handed over and not yet seen carried. A driver that
// cannot count shows nothing carried for certain, so the bound is all it was ever handed.
void SerialControl::noteCarriedOutput()
{
    if (!driverCountsOutput)
        return;
    if (const std::optional<qint64> held = devicestate::outputBeyondQt(port))
        carriedForCertain = handedToDriver() - *held;
}

qint64 SerialControl::handedToDriver() const
{
    return handedToQt - port.bytesToWrite();
}

void SerialControl::keepArrivals()
{
    const QByteArray bytes = port.readAll();
    received.append(bytes);
    if (!bytes.isEmpty())
        emit arrived(bytes.size());
}

void SerialControl::onPortError(QSerialPort::SerialPortError error)
{
    // open() reports its own failures, and Qt reports a full output queue or the timeout of a
    // wait as an error too: whether the device is gone is asked of the device.
    if (error != QSerialPort::NoError)
        checkDevice(error);
}

void SerialControl::checkDevice(QSerialPort::SerialPortError reported)
{
    if (!port.isOpen())
        return;
    noteCarriedOutput();
    const QString reason = devicestate::goneReason(port, reported);
    if (reason.isEmpty())
        return;
    // Qt's own buffers survive the loss: what arrived is kept for the next fetch, and what was
    // still to go out is counted.
    keepArrivals();
    lostOutput = port.bytesToWrite();
    lostUndelivered = handedToDriver() - carriedForCertain;
    lostReason = reason;
    // Qt 6.4 reports a vanished device again on every pass of the event loop, keeping a core
    // busy; closing the port is what stops it.
    releasePort();
}

void SerialControl::releasePort()
{
    ownLock.release([this] { port.close(); });
}

QString SerialControl::portName() const
{
    return QStringLiteral("序列埠 %1").arg(portSettings.device);
}

// The output a loss cost is told once: a later step or the close must not report it again.
SerialError SerialControl::lossReport()
{
    SerialError report(lossDescription());
    lostOutput = 0;
    lostUndelivered = 0;
    return report;
}

QString SerialControl::lossDescription() const
{
    const QString unsent = lostOutput > 0 || lostUndelivered > 0
            ? unsentDescription(lostOutput, lostUndelivered)
            : QString();
    return QStringLiteral("%1已無法使用，可能已被拔除。%2\n系統訊息：%3")
            .arg(portName(), unsent, lostReason);
}
