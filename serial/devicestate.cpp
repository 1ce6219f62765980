// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#include "devicestate.h"

#include "terminaldevices.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif
#ifdef Q_OS_UNIX
#include <cerrno>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#endif

namespace devicestate {

#ifdef Q_OS_UNIX

QString goneReason(const QSerialPort &port, QSerialPort::SerialPortError)
{
    // Qt reports EAGAIN on a full output queue and timeouts of its own waits as errors too, so
    // the device itself is asked. A hung-up terminal (an unplugged USB adapter, TIOCVHANGUP)
    // refuses every request with EIO.
    int queued = 0;
    if (::ioctl(port.handle(), TIOCOUTQ, &queued) != 0)
        return qt_error_string(errno);
    // On this kernel (6.18) a pseudo-terminal whose far end closed refuses requests with EIO as
    // well, and its queue is gone with the refusal; a driver that still answers but shows a
    // hang-up is gone too.
    pollfd state{port.handle(), 0, 0};
    if (::poll(&state, 1, 0) == 1 && (state.revents & (POLLHUP | POLLERR | POLLNVAL)))
        return qt_error_string((state.revents & POLLNVAL) ? EBADF : EIO);
    return {};
}

HeldOutputCount heldOutputCount(const QSerialPort &port)
{
    // Told by the driver's device number; every terminal driver but these counts its queue.
    struct stat device = {};
    if (::fstat(port.handle(), &device) != 0 || !S_ISCHR(device.st_mode))
        return HeldOutputCount::Exact;
    const unsigned int number = major(device.st_rdev);
    if (terminaldevices::isPseudoTerminalSlave(number))
        return HeldOutputCount::None;
    if (number == terminaldevices::cdcAcmMajor)
        return HeldOutputCount::WholeBuffers;
    return HeldOutputCount::Exact;
}

std::optional<qint64> outputHeldByDriver(const QSerialPort &port)
{
    // A pseudo-terminal always says 0 here, however much waits; a UART counts its queue.
    int queued = 0;
    if (::ioctl(port.handle(), TIOCOUTQ, &queued) != 0)
        return std::nullopt;
    return queued;
}

std::optional<qint64> outputBeyondQt(const QSerialPort &port)
{
    return outputHeldByDriver(port);
}

qint64 dropOutputBeyondQt(const QSerialPort &port)
{
    // Output is stopped while it is counted, so that the count and the flush see the same bytes.
    // A pseudo-terminal counts 0 and is not flushed: its flush would drop what its far end has
    // not read yet, which has left this side already.
    const int fd = port.handle();
    ::tcflow(fd, TCOOFF);
    const qint64 dropped = outputHeldByDriver(port).value_or(0);
    if (dropped > 0)
        ::tcflush(fd, TCOFLUSH);
    ::tcflow(fd, TCOON);
    return dropped;
}

#else

HeldOutputCount heldOutputCount(const QSerialPort &)
{
    return HeldOutputCount::Exact;
}

QString goneReason(const QSerialPort &port, QSerialPort::SerialPortError reported)
{
    // Qt writes with overlapped I/O on Windows: a full output queue only makes a write finish
    // later, so these errors mean the device failed or was removed.
    switch (reported) {
    case QSerialPort::ResourceError:
    case QSerialPort::ReadError:
    case QSerialPort::WriteError:
        return port.errorString();
    default:
        return {};
    }
}

std::optional<qint64> outputHeldByDriver(const QSerialPort &port)
{
    DWORD errors = 0;
    COMSTAT status = {};
    if (!::ClearCommError(port.handle(), &errors, &status))
        return std::nullopt;
    return qint64(status.cbOutQue);
}

std::optional<qint64> outputBeyondQt(const QSerialPort &)
{
    // Qt hands the driver one overlapped write at a time and counts it in bytesToWrite() until
    // it ends, so the driver's queue is already inside Qt's count.
    return 0;
}

qint64 dropOutputBeyondQt(const QSerialPort &)
{
    return 0;
}

#endif

} // namespace devicestate
