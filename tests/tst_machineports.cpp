// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

// Which device is port 1, what its name leads to, and which USB serial devices a machine without
// port 1 has: read from trees of /sys and /dev made for each case (machinetree.h), so that no
// device of this machine is looked at, let alone opened.
#include "machineports.h"
#include "machinetree.h"
#include "portsettings.h"
#include "pseudoterminal.h"

#include <QTest>

#include <sys/stat.h>
#include <sys/sysmacros.h>

using Absence = machineports::Node::Absence;
Q_DECLARE_METATYPE(Absence)

namespace {

dev_t deviceNumberOf(const QString &node)
{
    struct stat status = {};
    ::stat(QFile::encodeName(node).constData(), &status);
    return status.st_rdev;
}

machineports::Roots rootsOf(const MachineTree &tree)
{
    return {tree.sys(), tree.dev()};
}

} // namespace

class MachinePortsTest : public QObject
{
    Q_OBJECT

private slots:
    void portOneIsTheOwnersLinkElseTheFirstSerialPort_data();
    void portOneIsTheOwnersLinkElseTheFirstSerialPort();
    void nameLeadsToTheDeviceNodeOrSaysWhyNot_data();
    void nameLeadsToTheDeviceNodeOrSaysWhyNot();
    void usbSerialDevicesAreListedWithTheirNamesById();
};

void MachinePortsTest::portOneIsTheOwnersLinkElseTheFirstSerialPort_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("link"); // where /dev/serial-text-exchange points; empty: no link
    QTest::addColumn<QString>("device");

    QTest::newRow("no link") << 1 << QString() << "ttyS0";
    QTest::newRow("the owner's link") << 1 << "ttyUSB0"
                                      << "serial-text-exchange";
    // Opening it says that it points nowhere, rather than opening another port.
    QTest::newRow("a link pointing nowhere") << 1 << "ttyUSB7"
                                             << "serial-text-exchange";
    QTest::newRow("port 2 with the link") << 2 << "ttyUSB0"
                                          << "ttyS1";
}

void MachinePortsTest::portOneIsTheOwnersLinkElseTheFirstSerialPort()
{
    QFETCH(int, number);
    QFETCH(QString, link);
    QFETCH(QString, device);

    MachineTree tree;
    if (link == QLatin1String("ttyUSB0"))
        tree.addDeviceLink(QStringLiteral("ttyUSB0"), QStringLiteral("/dev/null"));
    if (!link.isEmpty())
        tree.addDeviceLink(QStringLiteral("serial-text-exchange"), link);

    QCOMPARE(PortSettings::forPortNumber(number, tree.dev()).device, tree.dev() + u'/' + device);
}

void MachinePortsTest::nameLeadsToTheDeviceNodeOrSaysWhyNot_data()
{
    QTest::addColumn<QString>("name"); // how the name is made; see the test
    QTest::addColumn<Absence>("absence");

    QTest::newRow("the device node") << "node" << Absence::None;
    QTest::newRow("a link to it") << "link" << Absence::None;
    QTest::newRow("a link to a link to it, as through /dev/serial/by-id")
            << "link to link" << Absence::None;
    QTest::newRow("a link pointing nowhere") << "link to nothing" << Absence::DanglingLink;
    QTest::newRow("no node") << "missing" << Absence::Missing;
    // The 8250 driver keeps ttyS0 to ttyS3 whether or not a UART answers.
    QTest::newRow("a serial port without a UART") << "type 0" << Absence::NoHardware;
    QTest::newRow("a 16550A") << "type 4" << Absence::None;
    // Told apart by the device number, not the name: a pseudo-terminal standing at /dev/ttyS0.
    QTest::newRow("another port without a UART") << "type 0 of another" << Absence::None;
}

void MachinePortsTest::nameLeadsToTheDeviceNodeOrSaysWhyNot()
{
    QFETCH(QString, name);
    QFETCH(Absence, absence);

    PseudoTerminal line;
    MachineTree tree;
    const QString device = line.slavePath();
    QString path = device;
    if (name == QLatin1String("link")) {
        tree.addDeviceLink(QStringLiteral("serial-text-exchange"), device);
        path = tree.dev() + QStringLiteral("/serial-text-exchange");
    } else if (name == QLatin1String("link to link")) {
        tree.addDeviceLink(QStringLiteral("serial/by-id/usb-FTDI_FT232R_A50285BI-if00-port0"),
                           device);
        tree.addDeviceLink(QStringLiteral("serial-text-exchange"),
                           QStringLiteral("serial/by-id/usb-FTDI_FT232R_A50285BI-if00-port0"));
        path = tree.dev() + QStringLiteral("/serial-text-exchange");
    } else if (name == QLatin1String("link to nothing")) {
        tree.addDeviceLink(QStringLiteral("serial-text-exchange"), tree.dev() + "/ttyUSB0");
        path = tree.dev() + QStringLiteral("/serial-text-exchange");
    } else if (name == QLatin1String("missing")) {
        path = tree.dev() + QStringLiteral("/ttyS0");
    } else if (name.startsWith(QLatin1String("type"))) {
        const dev_t number = deviceNumberOf(device);
        const bool another = name.endsWith(QLatin1String("another"));
        tree.setSerialPortType(another ? makedev(4, 64) : number, name.contains(u'0') ? 0 : 4);
    }

    const machineports::Node node = machineports::resolve(path, rootsOf(tree));
    QCOMPARE(node.absence, absence);
    switch (absence) {
    case Absence::None:
        QCOMPARE(node.path, device);
        break;
    case Absence::DanglingLink:
        QCOMPARE(node.linkTarget, tree.dev() + QStringLiteral("/ttyUSB0"));
        QVERIFY2(node.systemMessage.contains(QStringLiteral("No such file")),
                 qPrintable(node.systemMessage));
        break;
    case Absence::Missing:
        QVERIFY2(node.systemMessage.startsWith(path), qPrintable(node.systemMessage));
        break;
    case Absence::NoHardware:
        QCOMPARE(node.path, device);
        QVERIFY2(node.systemMessage.contains(QStringLiteral("type reads 0")),
                 qPrintable(node.systemMessage));
        break;
    }
}

// Only what is on USB, in the order a person counts, each with every name udev gives it.
void MachinePortsTest::usbSerialDevicesAreListedWithTheirNamesById()
{
    MachineTree tree;
    QCOMPARE(machineports::usbSerialDevices(rootsOf(tree)).size(), 0);

    tree.addMainBoardPort(QStringLiteral("ttyS0"));
    tree.addVirtualTerminal(QStringLiteral("tty0"));
    tree.addUsbSerialDevice(QStringLiteral("ttyUSB10"));
    tree.addUsbSerialDevice(QStringLiteral("ttyUSB2"),
                            {QStringLiteral("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"),
                             QStringLiteral("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port1")});
    tree.addUsbSerialDevice(QStringLiteral("ttyACM0"),
                            {QStringLiteral("usb-Arduino_Uno_7573530303035-if00")});
    // udev's name of a device that has gone since.
    tree.addDeviceLink(QStringLiteral("serial/by-id/usb-Prolific_PL2303-if00-port0"),
                       QStringLiteral("../../ttyUSB1"));

    const QString byId = tree.dev() + QStringLiteral("/serial/by-id/");
    QStringList listed;
    for (const machineports::UsbSerialDevice &device :
         machineports::usbSerialDevices(rootsOf(tree)))
        listed << device.node + u' ' + device.namesById.join(u' ').remove(byId);
    QCOMPARE(listed,
             QStringList({tree.dev() + "/ttyACM0 usb-Arduino_Uno_7573530303035-if00",
                          tree.dev()
                                  + "/ttyUSB2 usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0 "
                                    "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port1",
                          tree.dev() + "/ttyUSB10 "}));
}

QTEST_GUILESS_MAIN(MachinePortsTest)
#include "tst_machineports.moc"
