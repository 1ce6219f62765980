// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The serial devices this machine has, as the system tells without opening any of them: opening
// a device to probe it can disturb what hangs on it, and on Linux QSerialPortInfo opens every
// ttyS device, the system console among them.
namespace machineports {

// Where the system describes its devices: a test gives trees of its own making.
struct Roots
{
    QString sys = QStringLiteral("/sys");
    QString dev = QStringLiteral("/dev");
};

// The device a port's name leads to, found once, before its lock is looked for and it is
// opened: a link such as /dev/serial-text-exchange or /dev/serial/by-id/... is followed to the
// device node itself, whose name other programs lock it by.
struct Node
{
    enum class Absence {
        None, // `path` is there to be opened
        Missing, // nothing has the name
        DanglingLink, // the name is a link to `linkTarget`, which is not there
        NoHardware, // the kernel keeps the node but no serial port answers behind it
    };
    QString path;
    Absence absence = Absence::None;
    QString linkTarget;
    // The system's words for an absence, for the second line of a report.
    QString systemMessage;
};
Node resolve(const QString &name, const Roots &roots = {});

// A USB serial device (an adapter through usb-serial, a CDC-ACM board) that is plugged in: its
// node, and the names udev gives it by the adapter's own identity.
struct UsbSerialDevice
{
    QString node;
    QStringList namesById;
};
QList<UsbSerialDevice> usbSerialDevices(const Roots &roots = {});

// The COM ports Windows has, from its device list; empty elsewhere.
QStringList comPorts();

} // namespace machineports
