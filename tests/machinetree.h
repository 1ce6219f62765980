// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QTemporaryDir>

#include <sys/types.h>

// A machine's /sys and /dev as the program reads them, made in a temporary folder that goes with
// this: the terminals the kernel has, on USB or not, the names udev gives them, and what the 8250
// driver says of a serial port. The program is given the folders instead of the system's, or
// finds them there in a mount namespace.
class MachineTree
{
public:
    MachineTree();

    QString sys() const { return root.filePath(QStringLiteral("sys")); }
    QString dev() const { return root.filePath(QStringLiteral("dev")); }

    // A USB serial device as the kernel shows it: an adapter's port below its interface
    // (ttyUSB), or a board's interface itself (ttyACM); with udev's names for it in
    // /dev/serial/by-id.
    void addUsbSerialDevice(const QString &name, const QStringList &namesById = {});
    // A main board's serial port (ttyS), and a virtual terminal, which has no device at all.
    void addMainBoardPort(const QString &name);
    void addVirtualTerminal(const QString &name);
    // The type the 8250 driver gives the serial port whose device node has this number: 0 where
    // no UART answers, 4 for a 16550A.
    void setSerialPortType(dev_t number, int type);
    // A link in /dev: its name there and its target.
    void addDeviceLink(const QString &name, const QString &target);

    // The links made in /dev, for a namespace that makes them in a /dev of its own.
    const QList<QPair<QString, QString>> &deviceLinks() const { return links; }

private:
    QString makeDirectory(const QString &path);

    QTemporaryDir root;
    QList<QPair<QString, QString>> links;
    int usbPorts = 0;
};
