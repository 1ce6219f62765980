// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#include "pseudoterminal.h"

#include "terminaldevices.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <stdexcept>
#include <unistd.h>

namespace {

int openRaw(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("cannot open " + path.toStdString());
    termios settings{};
    ::tcgetattr(fd, &settings);
    ::cfmakeraw(&settings);
    ::cfsetspeed(&settings, B9600);
    settings.c_cflag |= CLOCAL | CREAD;
    ::tcsetattr(fd, TCSANOW, &settings);
    ::tcflush(fd, TCIOFLUSH);
    return fd;
}

} // namespace

bool PseudoTerminal::openFromEnvironment()
{
    const QList<QByteArray> ends = qgetenv("TEST_SERIAL_LINE").split(':');
    if (ends.size() != 2 || !QFile::exists(QStringLiteral("/run/serial-text-exchange-guest")))
        return false;
    slave = openRaw(ends[0]);
    master = openRaw(ends[1]);
    realDriver = true;
    struct stat device = {};
    cdcAcm = ::fstat(slave, &device) == 0 && S_ISCHR(device.st_mode)
            && major(device.st_rdev) == terminaldevices::cdcAcmMajor;
    path = QString::fromLocal8Bit(ends[0]);
    // Bytes of an earlier test may still be on their way through the emulated line, either way.
    char chunk[4096];
    for (QDeadlineTimer quiet(200); !quiet.hasExpired();) {
        ::usleep(10'000);
        if (::read(slave, chunk, sizeof chunk) > 0 || ::read(master, chunk, sizeof chunk) > 0)
            quiet.setRemainingTime(200);
    }
    return true;
}

PseudoTerminal::PseudoTerminal()
{
    if (openFromEnvironment())
        return;
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    path = QString::fromLocal8Bit(name);
}

PseudoTerminal::~PseudoTerminal()
{
    // Output a test left held would keep the last close of a UART waiting for it to drain.
    if (realDriver && slave >= 0) {
        ::tcflush(slave, TCIOFLUSH);
        ::tcflow(slave, TCOON);
    }
    closeMaster();
    closeSlave();
}

void PseudoTerminal::write(const QByteArray &bytes)
{
    // The line discipline's receive queue is 4 KiB; anything larger is read meanwhile.
    constexpr qsizetype queueSize = 4000;
    const qsizetype settled =
            slave >= 0 && bytes.size() <= queueSize ? heldBySlave() + bytes.size() : 0;

    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
        } else if (n < 0 && errno == EAGAIN) {
            pollfd writable{master, POLLOUT, 0};
            ::poll(&writable, 1, 100);
        } else if (!(n < 0 && errno == EINTR)) {
            throw std::runtime_error("write to pty master failed");
        }
    }

    const QDeadlineTimer deadline(5000);
    while (heldBySlave() < settled && !deadline.hasExpired())
        ::sched_yield();
}

int PseudoTerminal::heldBySlave() const
{
    int count = 0;
    ::ioctl(slave, FIONREAD, &count);
    return count;
}

int PseudoTerminal::unreadByDevice() const
{
    int count = 0;
    ::ioctl(master, FIONREAD, &count);
    return count;
}

QByteArray PseudoTerminal::readNow(qsizetype limit)
{
    QByteArray bytes;
    char chunk[4096];
    const auto wanted = [&] {
        return size_t(limit < 0 ? sizeof chunk
                                : qMin<qsizetype>(sizeof chunk, limit - bytes.size()));
    };
    ssize_t n;
    while (wanted() > 0 && (n = ::read(master, chunk, wanted())) > 0)
        bytes.append(chunk, n);
    return bytes;
}

QByteArray PseudoTerminal::read(qsizetype count, int timeoutMs)
{
    QByteArray bytes;
    const QDeadlineTimer deadline(timeoutMs);
    while (bytes.size() < count && !deadline.hasExpired()) {
        QCoreApplication::processEvents();
        pollfd readable{master, POLLIN, 0};
        ::poll(&readable, 1, int(qMin<qint64>(deadline.remainingTime(), 10)));
        bytes += readNow();
    }
    return bytes;
}

termios PseudoTerminal::slaveSettings() const
{
    termios settings{};
    ::tcgetattr(slave, &settings);
    return settings;
}

int PseudoTerminal::heldInDriver() const
{
    int count = 0;
    ::ioctl(slave, TIOCOUTQ, &count);
    return count;
}

void PseudoTerminal::holdOutput(bool held)
{
    ::tcflow(slave, held ? TCOOFF : TCOON);
}

void PseudoTerminal::closeMaster()
{
    if (master >= 0)
        ::close(master);
    master = -1;
}

bool PseudoTerminal::hangUp()
{
    return ::ioctl(slave, TIOCVHANGUP) == 0;
}

void PseudoTerminal::letGoOfTheProgramsSide()
{
    closeSlave();
}

void PseudoTerminal::closeSlave()
{
    if (slave >= 0)
        ::close(slave);
    slave = -1;
}
