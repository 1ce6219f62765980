// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#include "serialcontrol.h"

#include "devicestate.h"
#include "machineports.h"
#include "messages.h"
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

// A byte takes ten bits on a 9600 bit/s line with 8 data bits, no parity and one stop bit.
constexpr qint64 bytesPerSecondAtNineThousandSixHundred = 960;

// What a user whose machine has no port 1 can do: make a USB adapter port 1, in the one step the
// README gives, after seeing which adapters are plugged in. Nothing is picked by itself: a lone
// USB serial device may be a modem or a printer.
QString wayToPortOne([[maybe_unused]] const QString &device)
{
#ifdef Q_OS_WIN
    return messages::wayToComPort(device, machineports::comPorts());
#else
    return messages::wayToPortOne(machineports::usbSerialDevices());
#endif
}

QString openFailureReason(QSerialPort::SerialPortError error)
{
    switch (error) {
    case QSerialPort::DeviceNotFoundError:
        return messages::notFound();
    case QSerialPort::PermissionError:
        return messages::inUse();
    case QSerialPort::UnsupportedOperationError:
        return messages::notASerialPort();
    default:
        return messages::unusable();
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
    if (loss) {
        loss->cost.unsent += bytes.size();
        throw lossReport();
    }
    // Only Qt's queue takes the bytes here; the event loop hands them on as the driver makes
    // room. Pushing them at once with flush() meets a full driver queue with EAGAIN.
    const qint64 written = port.write(bytes);
    handedToQt += qMax<qint64>(written, 0);
    if (written != bytes.size())
        throw SerialError(messages::cannotWrite(portName(), port.errorString()));
}

SerialControl::Reception SerialControl::input()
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
    Reception reception;
    reception.text = received.takeText();
    // Taken after the text, which drops half a character cut off by the buffer's limit.
    reception.droppedByteCount = received.takeDroppedByteCount();
    if (loss)
        reception.loss = lossReport();
    return reception;
}

void SerialControl::open()
{
    // A Qt built without ICU (as Qt's own Windows builds are) has no Big5 converter; sending and
    // receiving would silently lose every character.
    if (!outgoing.isAvailable() || !received.canDecode()) {
        throw SerialError(messages::cannotOpen(portName(), QLatin1String(portSettings.encoding)));
    }
    // Other programs lock the device by its own name (LCK..ttyUSB0), and Qt names its lock after
    // the name it opens: through a link it would open a device another program holds. The name
    // is followed once, and the device itself is what is looked at, locked and opened.
    const machineports::Node node = machineports::resolve(portSettings.device);
    openedNode = node.path;
    throwIfAbsent(node);
    // Qt's own lock takes over a lock file in another program's format as stale, even while that
    // program holds the port; one made after this look would meet this program's own lock.
    QString holder = portlock::otherHolder(openedNode);
    if (holder.isEmpty())
        holder = ownLock.take(openedNode);
    if (!holder.isEmpty()) {
        throw SerialError(messages::cannotOpen(
                portName(), openFailureReason(QSerialPort::PermissionError), {}, holder));
    }
    port.setPortName(openedNode);
    port.setBaudRate(portSettings.baudRate);
    port.setDataBits(portSettings.dataBits);
    port.setParity(portSettings.parity);
    port.setStopBits(portSettings.stopBits);
    port.setFlowControl(portSettings.flowControl);
    if (!port.open(QIODevice::ReadWrite)) {
        const QString advice = port.error() == QSerialPort::DeviceNotFoundError
                ? wayToPortOne(portSettings.device)
                : QString();
        const SerialError failure(messages::cannotOpen(portName(), openFailureReason(port.error()),
                                                       advice, port.errorString()));
        ownLock.release([] {});
        throw failure;
    }
    outputCount = devicestate::heldOutputCount(port);
    countingBuffer = outputCount == devicestate::HeldOutputCount::WholeBuffers
            ? devicestate::largestWholeBuffer
            : 0;
    loss.reset();
    handedToQt = 0;
    carriedForCertain = 0;
}

// The name resolved, or why there is nothing to open by it.
void SerialControl::throwIfAbsent(const machineports::Node &node) const
{
    using Absence = machineports::Node::Absence;
    switch (node.absence) {
    case Absence::None:
        return;
    case Absence::DanglingLink:
        throw SerialError(messages::cannotOpen(
                portName(), messages::linkLeadsNowhere(node.linkTarget), {}, node.systemMessage));
    case Absence::Missing:
        throw SerialError(messages::cannotOpen(
                portName(), openFailureReason(QSerialPort::DeviceNotFoundError),
                wayToPortOne(portSettings.device), node.systemMessage));
    case Absence::NoHardware:
        throw SerialError(messages::cannotOpen(portName(), messages::noSerialHardware(),
                                               wayToPortOne(portSettings.device),
                                               node.systemMessage));
    }
}

void SerialControl::close()
{
    drainOutput();
    const UnsentOutput left = dropUnsentOutput();
    releasePort();
    // The loss is reported here only when it cost output not reported yet.
    if (loss && loss->cost.any())
        throw lossReport();
    if (left.any())
        throw SerialError(
                messages::unsentWhenClosing(portName(), left.unsent, left.maybeUndelivered));
}

// What the line did not take before closing gave up. What the driver still holds is dropped
// rather than left to go out after the port is let go, so that the count is exact. cdc-acm drops
// nothing: its buffers go on out while the kernel's close waits for them, so how many of those
// bytes arrive cannot be told.
SerialControl::UnsentOutput SerialControl::dropUnsentOutput()
{
    UnsentOutput left;
    if (!port.isOpen())
        return left;
    left.unsent = port.bytesToWrite();
    if (outputCount == devicestate::HeldOutputCount::WholeBuffers)
        left.maybeUndelivered = heldByDriver();
    else
        left.unsent += devicestate::dropOutputBeyondQt(port);
    return left;
}

// Output waits first in Qt's queue, until the event loop writes it, and then in the driver,
// until the line has carried it; closing drops both. Progress is what the line has taken: less
// waiting in all, or less in the driver, which on Windows is the only sign of a long write
// moving (at 9600 bit/s one of Qt's writes can take longer than the give-up time).
void SerialControl::drainOutput()
{
    // A driver that counts whole buffers shows no progress until a buffer has gone, which at
    // 9600 bit/s takes a second for every 960 bytes: the give-up time runs after that.
    const int stallLimitMs =
            drainStallLimitMs + int(countingBuffer * 1000 / bytesPerSecondAtNineThousandSixHundred);
    qint64 pending = pendingOutput();
    qint64 inDriver = devicestate::outputHeldByDriver(port).value_or(0);
    QDeadlineTimer stall(stallLimitMs);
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
            stall.setRemainingTime(stallLimitMs);
        pending = left;
        inDriver = leftInDriver;
    }
}

// Output the line has not carried yet: what waits in Qt's queue and in the driver's.
qint64 SerialControl::pendingOutput()
{
    noteCarriedOutput();
    return port.bytesToWrite() + heldByDriver();
}

// What the driver may still hold: never more than it was handed and not seen carried. A driver
// that cannot count its queue (a pseudo-terminal) is not waited for: its far end reads at its
// own pace, also after the close.
qint64 SerialControl::heldByDriver() const
{
    const qint64 notSeenCarried = handedToDriver() - carriedForCertain;
    switch (outputCount) {
    case devicestate::HeldOutputCount::None:
        return 0;
    case devicestate::HeldOutputCount::WholeBuffers:
        return qMin(notSeenCarried, devicestate::outputBeyondQt(port).value_or(0));
    case devicestate::HeldOutputCount::Exact:
        break;
    }
    return notSeenCarried;
}

// Qt hands the driver bytes from the event loop and says so only once the driver takes more, so
// the driver is asked whenever the port is looked at; what it held before a loss is an upper
// bound on what the loss cost: every byte handed over and not yet seen carried. A driver that
// cannot count shows nothing carried for certain, so the bound is all it was ever handed.
void SerialControl::noteCarriedOutput()
{
    if (outputCount == devicestate::HeldOutputCount::None)
        return;
    const std::optional<qint64> held = devicestate::outputBeyondQt(port);
    if (!held)
        return;
    if (outputCount == devicestate::HeldOutputCount::Exact) {
        carriedForCertain = handedToDriver() - *held;
        return;
    }
    // Whole buffers count more than they hold, so what they leave out has surely been carried;
    // but 0 is also the answer of a device already unplugged, and then tells nothing.
    if (*held > 0)
        carriedForCertain = qMax(carriedForCertain, handedToDriver() - *held);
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
    // Qt's own buffers survive the loss: what arrived is kept for the next receive, and what was
    // still to go out is counted.
    keepArrivals();
    loss = Loss{reason, {port.bytesToWrite(), handedToDriver() - carriedForCertain}};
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
    return messages::port(portSettings.device, openedNode);
}

// The output a loss cost is told once: a later step or the close must not report it again.
SerialError SerialControl::lossReport()
{
    const SerialError report(messages::deviceGone(portName(), loss->cost.unsent,
                                                  loss->cost.maybeUndelivered, loss->reason));
    loss->cost = {};
    return report;
}
