// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#include "machinetree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

void symlinkOrThrow(const QString &target, const QString &name)
{
    if (::symlink(QFile::encodeName(target).constData(), QFile::encodeName(name).constData()) != 0)
        throw std::runtime_error("cannot link " + name.toStdString());
}

// Within the tree, relative, as the kernel's are, so that the tree can stand at /sys.
void link(const QString &target, const QString &name)
{
    symlinkOrThrow(QDir(QFileInfo(name).path()).relativeFilePath(target), name);
}

void write(const QString &path, const QByteArray &contents)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

} // namespace

MachineTree::MachineTree()
{
    makeDirectory(sys() + QStringLiteral("/class/tty"));
    makeDirectory(sys() + QStringLiteral("/bus/usb"));
    makeDirectory(sys() + QStringLiteral("/bus/usb-serial"));
    makeDirectory(sys() + QStringLiteral("/bus/pnp"));
    makeDirectory(dev());
}

QString MachineTree::makeDirectory(const QString &path)
{
    if (!QDir().mkpath(path))
        throw std::runtime_error("cannot make " + path.toStdString());
    return path;
}

// As the kernel lays them out: /sys/class/tty/NAME links to the terminal's folder below its
// device, and the device's folder and each one above it name their bus in `subsystem`.
void MachineTree::addUsbSerialDevice(const QString &name, const QStringList &namesById)
{
    ++usbPorts;
    const QString relativeInterface =
            QStringLiteral("devices/pci0000:00/0000:00:14.0/usb1/1-%1/1-%1:1.0").arg(usbPorts);
    const QString interface = makeDirectory(sys() + u'/' + relativeInterface);
    link(sys() + QStringLiteral("/bus/usb"), interface + QStringLiteral("/subsystem"));
    QString device = interface;
    if (name.startsWith(QLatin1String("ttyUSB"))) {
        device = makeDirectory(interface + u'/' + name);
        link(sys() + QStringLiteral("/bus/usb-serial"), device + QStringLiteral("/subsystem"));
    }
    const QString terminal = makeDirectory(device + QStringLiteral("/tty/") + name);
    link(device, terminal + QStringLiteral("/device"));
    link(terminal, sys() + QStringLiteral("/class/tty/") + name);
    for (const QString &byId : namesById)
        addDeviceLink(QStringLiteral("serial/by-id/") + byId, QStringLiteral("../../") + name);
}

void MachineTree::addMainBoardPort(const QString &name)
{
    const QString device =
            makeDirectory(sys() + QStringLiteral("/devices/pnp0/00:0%1").arg(name.right(1)));
    link(sys() + QStringLiteral("/bus/pnp"), device + QStringLiteral("/subsystem"));
    const QString terminal = makeDirectory(device + QStringLiteral("/tty/") + name);
    link(device, terminal + QStringLiteral("/device"));
    link(terminal, sys() + QStringLiteral("/class/tty/") + name);
}

void MachineTree::addVirtualTerminal(const QString &name)
{
    const QString terminal = makeDirectory(sys() + QStringLiteral("/devices/virtual/tty/") + name);
    link(terminal, sys() + QStringLiteral("/class/tty/") + name);
}

void MachineTree::setSerialPortType(dev_t number, int type)
{
    const QString port = makeDirectory(
            sys() + QStringLiteral("/dev/char/%1:%2").arg(major(number)).arg(minor(number)));
    write(port + QStringLiteral("/type"), QByteArray::number(type) + '\n');
}

void MachineTree::addDeviceLink(const QString &name, const QString &target)
{
    const QString path = dev() + u'/' + name;
    makeDirectory(QFileInfo(path).path());
    symlinkOrThrow(target, path);
    links << qMakePair(name, target);
}
