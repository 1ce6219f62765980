#include "serialcontrol.h"

#include "serialerror.h"

#include <QDeadlineTimer>
#include <QThread>

#ifdef Q_OS_UNIX
#include <sys/ioctl.h>
#endif

namespace {

// Closing gives up on output that has not moved for this long, so a stuck line cannot hold the
// program open.
constexpr int drainStallLimitMs = 2000;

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

} // namespace

SerialControl::SerialControl(const PortSettings &settings, QObject *parent)
    : QObject(parent),
      portSettings(settings),
      received(settings.receiveLimit, settings.encoding),
      outgoing(settings.encoding)
{
    connect(&port, &QSerialPort::readyRead, this, &SerialControl::keepArrivals);
    connect(&port, &QSerialPort::errorOccurred, this, &SerialControl::onPortError);
}

void SerialControl::setPortOpen(bool open)
{
    if (open == isPortOpen())
        return;
    if (open)
        this->open();
    else
        close();
}

bool SerialControl::isPortOpen() const
{
    return port.isOpen();
}

void SerialControl::setOutput(const QString &text)
{
    throwIfLost();
    const QByteArray bytes = outgoing.encode(text);
    if (port.write(bytes) != bytes.size())
        throw SerialError(
                QStringLiteral("無法寫入%1。\n系統訊息：%2").arg(portName(), port.errorString()));
    // Start the transfer now instead of on the next pass of the event loop.
    port.flush();
    throwIfLost();
}

QString SerialControl::input()
{
    throwIfLost();
    // Bytes the driver already holds reach Qt only when the event loop runs; take them in now.
    port.waitForReadyRead(0);
    throwIfLost();
    return received.takeText();
}

qint64 SerialControl::takeDroppedByteCount()
{
    return received.takeDroppedByteCount();
}

void SerialControl::open()
{
    // A Qt built without ICU (as Qt's own Windows builds are) has no Big5 converter; sending and
    // receiving would silently lose every character.
    if (!outgoing.isAvailable() || !received.canDecode()) {
        throw SerialError(QStringLiteral("無法開啟%1：這個系統沒有 %2 文字編碼。")
                                  .arg(portName(), QLatin1String(portSettings.encoding)));
    }
    port.setPortName(portSettings.device);
    port.setBaudRate(portSettings.baudRate);
    port.setDataBits(portSettings.dataBits);
    port.setParity(portSettings.parity);
    port.setStopBits(portSettings.stopBits);
    port.setFlowControl(portSettings.flowControl);
    if (!port.open(QIODevice::ReadWrite)) {
        throw SerialError(
                QStringLiteral("無法開啟%1：%2\n系統訊息：%3")
                        .arg(portName(), openFailureReason(port.error()), port.errorString()));
    }
    lostReason.clear();
}

void SerialControl::close()
{
    const qint64 unsent = drainOutput();
    if (port.isOpen())
        port.close();
    if (unsent > 0)
        throw SerialError(
                QStringLiteral("關閉%1時，還有 %2 位元組沒有送出。").arg(portName()).arg(unsent));
}

// Output waits first in Qt's buffer, until the event loop writes it, and then in the driver,
// until the line has carried it; closing drops both. Returns what is still waiting when the port
// is lost or when nothing has moved for a while.
qint64 SerialControl::drainOutput()
{
    const auto waiting = [this] {
        qint64 bytes = port.bytesToWrite();
#ifdef Q_OS_UNIX
        int driverBytes = 0;
        if (::ioctl(port.handle(), TIOCOUTQ, &driverBytes) == 0)
            bytes += driverBytes;
#endif
        return bytes;
    };

    qint64 pending = waiting();
    QDeadlineTimer stall(drainStallLimitMs);
    while (pending > 0 && port.isOpen() && !stall.hasExpired()) {
        if (port.bytesToWrite() > 0)
            port.waitForBytesWritten(10);
        else
            QThread::msleep(10);
        if (!port.isOpen())
            break;
        const qint64 left = waiting();
        if (left < pending)
            stall.setRemainingTime(drainStallLimitMs);
        pending = left;
    }
    return pending;
}

void SerialControl::keepArrivals()
{
    received.append(port.readAll());
}

void SerialControl::onPortError(QSerialPort::SerialPortError error)
{
    // Timeouts come from our own zero-length waits, and open() reports its own failures.
    if (error == QSerialPort::NoError || error == QSerialPort::TimeoutError || !port.isOpen())
        return;
    lostReason = QStringLiteral("%1已無法使用，可能已被拔除。\n系統訊息：%2")
                         .arg(portName(), port.errorString());
    // Qt 6.4 reports a vanished device again on every pass of the event loop, keeping a core
    // busy; closing the port is what stops it.
    port.close();
}

void SerialControl::throwIfLost() const
{
    if (!lostReason.isEmpty())
        throw SerialError(lostReason);
}

QString SerialControl::portName() const
{
    return QStringLiteral("序列埠 %1").arg(portSettings.device);
}
