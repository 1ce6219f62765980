// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#include "devicestate.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif
#ifdef Q_OS_UNIX
#include <cerrno>
#include <poll.h>
#include <sys/ioctl.h>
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
    // A pseudo-terminal whose far end closed still answers requests but shows a hang-up.
    pollfd state{port.handle(), 0, 0};
    if (::poll(&state, 1, 0) == 1 && (state.revents & (POLLHUP | POLLERR | POLLNVAL)))
        return qt_error_string((state.revents & POLLNVAL) ? EBADF : EIO);
    return {};
}

qint64 unsentOutput(const QSerialPort &port)
{
    return port.bytesToWrite() + outputHeldByDriver(port);
}

qint64 outputHeldByDriver(const QSerialPort &port)
{
    int queued = 0;
    return ::ioctl(port.handle(), TIOCOUTQ, &queued) == 0 ? queued : 0;
}

#else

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

qint64 unsentOutput(const QSerialPort &port)
{
    // Qt hands the driver one overlapped write at a time and counts it in bytesToWrite() until
    // it ends, so the driver's queue is already inside Qt's count.
    return port.bytesToWrite();
}

qint64 outputHeldByDriver(const QSerialPort &port)
{
    DWORD errors = 0;
    COMSTAT status = {};
    return ::ClearCommError(port.handle(), &errors, &status) ? qint64(status.cbOutQue) : 0;
}

#endif

} // namespace devicestate
