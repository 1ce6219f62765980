// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#include "pseudoterminal.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <stdexcept>
#include <unistd.h>

PseudoTerminal::PseudoTerminal()
{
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

void PseudoTerminal::closeSlave()
{
    if (slave >= 0)
        ::close(slave);
    slave = -1;
}
