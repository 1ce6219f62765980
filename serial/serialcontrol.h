// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include "devicestate.h"
#include "machineports.h"
#include "portlock.h"
#include "portsettings.h"
#include "receivebuffer.h"
#include "serialerror.h"
#include "textcodec.h"

#include <QObject>
#include <QSerialPort>

#include <optional>

// The serial control behind the window: one port, opened with fixed settings, written as text and
// read as text. Every failure is thrown as a SerialError.
class SerialControl : public QObject
{
    Q_OBJECT

public:
    explicit SerialControl(const PortSettings &settings, QObject *parent = nullptr);

    // True opens the port exclusively with the settings, and does nothing when it is open. False
    // lets what was sent go out, then releases the port; it fails when output never went out,
    // because the line stopped taking it or because the device was lost before.
    void setPortOpen(bool open);
    bool isPortOpen() const;

    // Hands the text to the line, all of it, in order. It waits in the port's queue and goes out
    // as fast as the line takes it.
    void setOutput(const QString &text);

    // What a receive brings, all at once.
    struct Reception
    {
        // Everything received and not yet read; empty when nothing waits. What arrived before the
        // device was lost is still given.
        QString text;
        // Received bytes dropped since the last receive, because more arrived between two
        // receives than the receive buffer holds.
        qint64 droppedByteCount = 0;
        // The report that the device is gone (unplugged, hung up), from the moment that was
        // noticed; with the output that cost, where that was not told before.
        std::optional<SerialError> loss;
    };
    Reception input();

    const PortSettings &settings() const { return portSettings; }

signals:
    // Bytes came in from the line: they wait for the next receive, or were dropped beyond the
    // receive buffer, which the next receive counts. The window does not handle it: nothing
    // watches the line. It tells a test when the bytes it sent have been taken in, which on
    // Windows happens through Qt's own asynchronous wait, some time after they reached the
    // driver.
    void arrived(qint64 byteCount);

private:
    // Output that will not reach the device for certain, and at most how much more may not have:
    // what the driver held when it could no longer tell how much of that went out.
    struct UnsentOutput
    {
        qint64 unsent = 0;
        qint64 maybeUndelivered = 0;
        bool any() const { return unsent > 0 || maybeUndelivered > 0; }
    };
    // A device that went away: the system's words for it, and the output that cost and has not
    // been told yet.
    struct Loss
    {
        QString reason;
        UnsentOutput cost;
    };

    void open();
    void close();
    // Closes the port and lets go of its lock.
    void releasePort();
    void drainOutput();
    UnsentOutput dropUnsentOutput();
    qint64 pendingOutput();
    qint64 heldByDriver() const;
    void noteCarriedOutput();
    qint64 handedToDriver() const;
    void keepArrivals();
    void onPortError(QSerialPort::SerialPortError error);
    void checkDevice(QSerialPort::SerialPortError reported);
    void throwIfAbsent(const machineports::Node &node) const;
    QString portName() const;
    SerialError lossReport();

    PortSettings portSettings;
    // The device node the port's name led to when it was opened.
    QString openedNode;
    QSerialPort port;
    portlock::OwnLock ownLock;
    ReceiveBuffer received;
    TextCodec outgoing;
    // The device lost, if it was. What it cost is Qt's queue for certain, and at most what the
    // driver may have held: once the device is gone the driver drops its queue without telling
    // how much of it the device got, so how far the line had carried the output is noted while
    // the driver still answers.
    std::optional<Loss> loss;
    qint64 handedToQt = 0;
    qint64 carriedForCertain = 0;
    devicestate::HeldOutputCount outputCount = devicestate::HeldOutputCount::Exact;
    // For a driver that counts whole buffers, one buffer's size.
    qint64 countingBuffer = 0;
};
