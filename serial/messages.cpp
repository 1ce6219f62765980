// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#include "messages.h"

namespace messages {

namespace {

QStringList &listed()
{
    static QStringList texts;
    return texts;
}

// Every text is made through this, once, and so all() lists it.
QString text(QStringView words)
{
    listed().append(words.toString());
    return listed().last();
}

// The texts, in the order of the README's list of messages. Each failure of the device ends with
// the system's own words, on a line of their own.
namespace texts {

const QString port = text(u"序列埠 %1");
const QString portThroughLink = text(u"序列埠 %1（%2）");
const QString systemSays = text(u"系統訊息：%1");

const QString cannotOpen = text(u"無法開啟%1：%2");
const QString notFound = text(u"找不到這個裝置。");
const QString noSerialHardware = text(u"這個裝置後面沒有序列埠硬體。");
const QString linkLeadsNowhere =
        text(u"這個連結指向的 %1 不存在，轉接器可能沒有接上。請接上轉接器；若已接上，"
             u"請依照使用說明（README）「序列埠 1」一節檢查 udev 規則。");
const QString inUse = text(u"裝置正由其他程式使用，或沒有使用權限。");
const QString notASerialPort = text(u"這個裝置不是序列埠。");
const QString unusable = text(u"裝置無法使用。");
const QString noEncoding = text(u"這個系統沒有 %1 文字編碼。");

// After a port 1 that is not there (Linux), each USB serial device on a line of its own, with the
// names udev gives it.
const QString noPortOneNorUsbDevice = text(u"這台電腦沒有序列埠 1，也沒有接上 USB 序列埠裝置。"
                                           u"請接上 USB 轉序列埠轉接器，並");
const QString noPortOneButUsbDevices = text(u"這台電腦沒有序列埠 1。目前接著的 USB 序列埠裝置：");
const QString namesById = text(u"（%1）");
const QString makeOneOfThemPortOne = text(u"要把其中一個當作序列埠 1，請");
const QString makeTheLink = text(u"依照使用說明（README）「序列埠 1」一節，以 udev 規則為它"
                                 u"建立 /dev/serial-text-exchange。");
// The same on Windows, where port 1 is COM1.
const QString noComPortNorOthers =
        text(u"這台電腦沒有 %1，也沒有其他序列埠。請接上 USB 轉序列埠轉接器，並");
const QString noComPortButOthers =
        text(u"這台電腦沒有 %1。目前有的序列埠：%2。要把其中一個當作序列埠 1，請");
const QString renumberTheComPort =
        text(u"依照使用說明（README）在「裝置管理員」把它的「COM 連接埠號碼」改成 %1。");

const QString cannotWrite = text(u"無法寫入%1。");

const QString deviceGone = text(u"%1已無法使用，可能已被拔除。%2");
const QString unsent = text(u"還有 %1 位元組沒有送出。");
const QString maybeUndelivered = text(u"最多 %1 位元組可能沒有送達。");
const QString unsentAndMaybeUndelivered =
        text(u"還有 %1 位元組沒有送出，另有最多 %2 位元組可能沒有送達。");

const QString unsentWhenClosing = text(u"關閉%1時，%2");

const QString receivedBeyondTheBuffer = text(u"接收的資料超過緩衝區容量，有 %1 位元組遺失。");

const QString ok = text(u"確定");

// The system's words, which come after 系統訊息：, in English as the system's own are.
const QString lockHeldByProcess = text(u"lock file %1 held by process %2");
const QString lockIsASymbolicLink = text(u"lock file %1 is a symbolic link, not a lock");
const QString lockIsNotARegularFile = text(u"lock file %1 is not a regular file");
const QString lockCannotBeRead = text(u"lock file %1 cannot be read: %2");
const QString lockIsTooLarge = text(u"lock file %1 is too large for a lock (%2 bytes)");
const QString linkTargetMissing = text(u"%1 -> %2: %3");
const QString nameMissing = text(u"%1: %2");
const QString noUartAnswers = text(u"%1 reads 0: no UART answers at this port");

} // namespace texts

} // namespace

QString port(const QString &device, const QString &node)
{
    if (node.isEmpty() || node == device)
        return texts::port.arg(device);
    return texts::portThroughLink.arg(device, node);
}

QString portBeforeWord(const QString &port)
{
    return port.endsWith(u'）') ? port : port + u' ';
}

QString notFound()
{
    return texts::notFound;
}

QString inUse()
{
    return texts::inUse;
}

QString notASerialPort()
{
    return texts::notASerialPort;
}

QString unusable()
{
    return texts::unusable;
}

QString noSerialHardware()
{
    return texts::noSerialHardware;
}

QString linkLeadsNowhere(const QString &target)
{
    return texts::linkLeadsNowhere.arg(target);
}

QString cannotOpen(const QString &port, const QString &encoding)
{
    return texts::cannotOpen.arg(port, texts::noEncoding.arg(encoding));
}

QString cannotOpen(const QString &port, const QString &reason, const QString &advice,
                   const QString &systemMessage)
{
    QString message = texts::cannotOpen.arg(port, reason) + u'\n';
    if (!advice.isEmpty())
        message += advice + u'\n';
    return message + texts::systemSays.arg(systemMessage);
}

QString wayToPortOne(const QList<machineports::UsbSerialDevice> &devices)
{
    if (devices.isEmpty())
        return texts::noPortOneNorUsbDevice + texts::makeTheLink;
    QString found = texts::noPortOneButUsbDevices;
    for (const machineports::UsbSerialDevice &device : devices) {
        found += u'\n' + device.node;
        if (!device.namesById.isEmpty())
            found += texts::namesById.arg(device.namesById.join(u'、'));
    }
    return found + u'\n' + texts::makeOneOfThemPortOne + texts::makeTheLink;
}

QString wayToComPort(const QString &device, const QStringList &ports)
{
    const QString step = texts::renumberTheComPort.arg(device);
    if (ports.isEmpty())
        return texts::noComPortNorOthers.arg(device) + step;
    return texts::noComPortButOthers.arg(device, ports.join(u'、')) + step;
}

QString cannotWrite(const QString &port, const QString &systemMessage)
{
    return texts::cannotWrite.arg(port) + u'\n' + texts::systemSays.arg(systemMessage);
}

QString unsentOutput(qint64 unsent, qint64 maybeUndelivered)
{
    if (maybeUndelivered == 0)
        return texts::unsent.arg(unsent);
    if (unsent == 0)
        return texts::maybeUndelivered.arg(maybeUndelivered);
    return texts::unsentAndMaybeUndelivered.arg(unsent).arg(maybeUndelivered);
}

QString deviceGone(const QString &port, qint64 unsent, qint64 maybeUndelivered,
                   const QString &systemMessage)
{
    const QString cost =
            unsent > 0 || maybeUndelivered > 0 ? unsentOutput(unsent, maybeUndelivered) : QString();
    return texts::deviceGone.arg(portBeforeWord(port), cost) + u'\n'
            + texts::systemSays.arg(systemMessage);
}

QString unsentWhenClosing(const QString &port, qint64 unsent, qint64 maybeUndelivered)
{
    return texts::unsentWhenClosing.arg(portBeforeWord(port),
                                        unsentOutput(unsent, maybeUndelivered));
}

QString receivedBeyondTheBuffer(qint64 dropped)
{
    return texts::receivedBeyondTheBuffer.arg(dropped);
}

QString ok()
{
    return texts::ok;
}

QString lockHeldByProcess(const QString &path, qint64 pid)
{
    return texts::lockHeldByProcess.arg(path).arg(pid);
}

QString lockIsASymbolicLink(const QString &path)
{
    return texts::lockIsASymbolicLink.arg(path);
}

QString lockIsNotARegularFile(const QString &path)
{
    return texts::lockIsNotARegularFile.arg(path);
}

QString lockCannotBeRead(const QString &path, const QString &reason)
{
    return texts::lockCannotBeRead.arg(path, reason);
}

QString lockIsTooLarge(const QString &path, qint64 size)
{
    return texts::lockIsTooLarge.arg(path).arg(size);
}

QString linkTargetMissing(const QString &name, const QString &target, const QString &reason)
{
    return texts::linkTargetMissing.arg(name, target, reason);
}

QString nameMissing(const QString &name, const QString &reason)
{
    return texts::nameMissing.arg(name, reason);
}

QString noUartAnswers(const QString &typeFile)
{
    return texts::noUartAnswers.arg(typeFile);
}

QStringList all()
{
    return listed();
}

} // namespace messages
