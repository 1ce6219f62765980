// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#include "machineports.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <utility>

#ifdef Q_OS_WIN
#include <QSerialPortInfo>
#else
#include "messages.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#endif

namespace machineports {

namespace {

// ttyUSB2 before ttyUSB10, COM3 before COM10: by the name, then by the number it ends in.
void sortAsPeopleCount(QStringList &names)
{
    const auto parts = [](const QString &name) {
        qsizetype digits = name.size();
        while (digits > 0 && name.at(digits - 1).isDigit())
            --digits;
        return std::make_pair(name.left(digits), name.mid(digits).toULongLong());
    };
    std::sort(names.begin(), names.end(),
              [&](const QString &a, const QString &b) { return parts(a) < parts(b); });
}

} // namespace

#ifdef Q_OS_WIN

Node resolve(const QString &name, const Roots &)
{
    Node node;
    node.path = name;
    return node;
}

QList<UsbSerialDevice> usbSerialDevices(const Roots &)
{
    return {};
}

// Windows lists its COM ports from the registry and its device list: nothing is opened.
QStringList comPorts()
{
    QStringList names;
    for (const QSerialPortInfo &port : QSerialPortInfo::availablePorts())
        names << port.portName();
    sortAsPeopleCount(names);
    return names;
}

#else

namespace {

// The kernel's 8250 driver keeps its ttyS nodes (four on Debian's kernel) whether or not a UART
// answers at their addresses; where none does, the port's type reads 0 (PORT_UNKNOWN), and
// opening it succeeds while every setting fails with EIO. The node is found by its device
// number, so that a node standing in for another (a test's pseudo-terminal) is not taken for it.
QString sysfsTypeFileOf(const QString &node, const Roots &roots)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(node).constData(), &status) != 0 || !S_ISCHR(status.st_mode))
        return {};
    return QStringLiteral("%1/dev/char/%2:%3/type")
            .arg(roots.sys)
            .arg(major(status.st_rdev))
            .arg(minor(status.st_rdev));
}

bool isOnUsb(const QString &sysfsDevice, const QString &sysRoot)
{
    for (QString device = sysfsDevice; device.size() > sysRoot.size();
         device = QFileInfo(device).path()) {
        if (QFileInfo(device + QStringLiteral("/subsystem"))
                    .symLinkTarget()
                    .endsWith(QLatin1String("/bus/usb")))
            return true;
    }
    return false;
}

} // namespace

Node resolve(const QString &name, const Roots &roots)
{
    Node node;
    const QByteArray encoded = QFile::encodeName(name);
    char *real = ::realpath(encoded.constData(), nullptr);
    if (!real) {
        const int error = errno;
        const QFileInfo named(name);
        if (named.isSymLink()) {
            node.absence = Node::Absence::DanglingLink;
            node.linkTarget = named.symLinkTarget();
            node.systemMessage =
                    messages::linkTargetMissing(name, node.linkTarget, qt_error_string(error));
        } else if (error == ENOENT) {
            node.absence = Node::Absence::Missing;
            node.systemMessage = messages::nameMissing(name, qt_error_string(error));
        } else {
            // Opening it tells the user why better than the lookup can (a folder it may not
            // enter, for instance).
            node.path = name;
        }
        return node;
    }
    node.path = QFile::decodeName(real);
    std::free(real);

    const QString typeFile = sysfsTypeFileOf(node.path, roots);
    QFile type(typeFile);
    if (!typeFile.isEmpty() && type.open(QIODevice::ReadOnly) && type.read(16).trimmed() == "0") {
        node.absence = Node::Absence::NoHardware;
        node.systemMessage = messages::noUartAnswers(typeFile);
    }
    return node;
}

// Every terminal the kernel has is in /sys/class/tty; those on a USB device are adapters and
// boards a user may have plugged in. Virtual terminals and pseudo-terminals have no device.
QList<UsbSerialDevice> usbSerialDevices(const Roots &roots)
{
    const QString sysRoot = QFileInfo(roots.sys).canonicalFilePath();
    const QDir terminals(roots.sys + QStringLiteral("/class/tty"));
    QStringList names;
    for (const QString &name : terminals.entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        const QString device =
                QFileInfo(terminals.filePath(name) + QStringLiteral("/device")).canonicalFilePath();
        if (!device.isEmpty() && isOnUsb(device, sysRoot))
            names << name;
    }
    sortAsPeopleCount(names);

    const QDir byId(roots.dev + QStringLiteral("/serial/by-id"));
    const QStringList links =
            byId.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    QList<UsbSerialDevice> devices;
    for (const QString &name : std::as_const(names)) {
        UsbSerialDevice device{roots.dev + u'/' + name, {}};
        for (const QString &link : links) {
            if (QFileInfo(QFileInfo(byId.filePath(link)).symLinkTarget()).fileName() == name)
                device.namesById << byId.filePath(link);
        }
        devices << device;
    }
    return devices;
}

QStringList comPorts()
{
    return {};
}

#endif

} // namespace machineports
