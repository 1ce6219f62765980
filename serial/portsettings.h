// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QSerialPort>
#include <QString>

// The fixed settings the port opens with. Nothing changes them while the program runs.
struct PortSettings
{
    QString device; // the system's name for the port, as QSerialPort takes it
    qint32 baudRate = QSerialPort::Baud9600;
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;
    QSerialPort::FlowControl flowControl = QSerialPort::NoFlowControl;

    // Characters outside ASCII travel as Traditional Chinese Windows' code page 950, which Qt
    // names "Big5" (its "CP950" is IBM's variant, without the euro sign and the ETEN extensions).
    const char *encoding = "Big5";

    // Received bytes wait here between two fetches: 4 MiB is over an hour of continuous traffic at
    // 9600 bit/s. Arrivals past it are counted and dropped so that memory stays bounded.
    qsizetype receiveLimit = 4 * 1024 * 1024;

    // Port number 1 is COM1 on Windows. On Linux it is the link /dev/serial-text-exchange where
    // the machine's owner made one (a udev rule that names a USB adapter by its own identity, as
    // renumbering an adapter to COM1 does on Windows), else the main board's first serial port,
    // /dev/ttyS0. The program never picks a device by itself: a lone USB serial device may as
    // well be a modem or a printer. `devices` is where the system keeps its device nodes.
    static PortSettings forPortNumber(int number, const QString &devices = QStringLiteral("/dev"));
};
