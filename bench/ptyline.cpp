// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#include "ptyline.h"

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
    pollfd readable{master, POLLIN, 0};
    int ready;
    while ((ready = ::poll(&readable, 1, timeoutMs)) < 0 && errno == EINTR) { }
    return ready > 0;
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
