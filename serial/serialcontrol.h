#pragma once

#include "portsettings.h"
#include "receivebuffer.h"
#include "textcodec.h"

#include <QObject>
#include <QSerialPort>

// The serial control behind the window: one port, opened with fixed settings, written as text and
// read as text. Every failure is thrown as a SerialError.
class SerialControl : public QObject
{
    Q_OBJECT

public:
    explicit SerialControl(const PortSettings &settings, QObject *parent = nullptr);

    // True opens the port exclusively with the settings; false lets what was sent go out, then
    // releases the port. Either does nothing when the port is already in that state.
    void setPortOpen(bool open);
    bool isPortOpen() const;

    // Hands the text to the line, all of it, in order.
    void setOutput(const QString &text);

    // Everything received and not yet read, at once; empty when nothing waits.
    QString input();

    // How many received bytes were dropped since the last call, because more arrived between two
    // fetches than the receive buffer holds.
    qint64 takeDroppedByteCount();

    const PortSettings &settings() const { return portSettings; }

private:
    void open();
    void close();
    qint64 drainOutput();
    void keepArrivals();
    void onPortError(QSerialPort::SerialPortError error);
    void throwIfLost() const;
    QString portName() const;

    PortSettings portSettings;
    QSerialPort port;
    ReceiveBuffer received;
    TextCodec outgoing;
    QString lostReason;
};
