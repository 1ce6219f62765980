// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#include "ptyline.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <array>
#include <cerrno>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

PtyLine::PtyLine()
{
    // Holding the slave keeps the line up between two windows, and lets the bench see what is
    // waiting on the window's side.
    std::array<char, 256> name{};
    if (::openpty(&master, &slave, name.data(), nullptr, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    path = QString::fromLocal8Bit(name.data());
}

PtyLine::~PtyLine()
{
    ::close(master);
    ::close(slave);
}

qsizetype PtyLine::sendSome(QByteArrayView bytes)
{
    const ssize_t sent = ::write(master, bytes.data(), size_t(bytes.size()));
    if (sent >= 0)
        return sent;
    if (errno == EAGAIN || errno == EINTR)
        return 0;
    throw std::runtime_error("write to the pty master failed");
}

int PtyLine::unreadByWindow() const
{
    int waiting = 0;
    ::ioctl(slave, FIONREAD, &waiting);
    return waiting;
}

bool PtyLine::awaitWindowOutput(int timeoutMs)
{
    // The window's port hands its output to the line from the event loop, as soon as a handler
    // returns to it; the loop is kept turning, without sleeping, so that the wait adds nothing.
    const QDeadlineTimer deadline(timeoutMs);
    do {
        QCoreApplication::processEvents();
        pollfd readable{master, POLLIN, 0};
        if (::poll(&readable, 1, 0) > 0)
            return true;
    } while (!deadline.hasExpired());
    return false;
}

QByteArray PtyLine::takeWindowOutput()
{
    QByteArray bytes;
    std::array<char, 4096> chunk;
    ssize_t got;
    while ((got = ::read(master, chunk.data(), chunk.size())) > 0)
        bytes.append(chunk.data(), got);
    return bytes;
}
