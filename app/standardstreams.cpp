// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#include "standardstreams.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Opening the pseudo-terminal multiplexer again would make a new terminal, not reach this one.
bool isPseudoTerminalMultiplexer(const struct stat &status)
{
    return S_ISCHR(status.st_mode) && status.st_rdev == makedev(5, 2);
}

} // namespace

void prepareStandardStreams()
{
    for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
        // open() takes the lowest free number, which is this one: those below are open by now.
        if (::fcntl(descriptor, F_GETFD) == -1 && errno == EBADF)
            ::open("/dev/null", descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    }
    ::signal(SIGPIPE, SIG_IGN);

    // A file takes a line at once; a socket (the journal's) is left as it is, since its
    // description is shared. Opened again by its /proc name, a pipe or a terminal gets a
    // description of its own, whose O_NONBLOCK nobody else sees. A pipe whose reader has gone
    // cannot be opened so, and keeps failing each write with EPIPE, at once.
    struct stat status = {};
    if (::fstat(STDERR_FILENO, &status) != 0
        || !(S_ISFIFO(status.st_mode)
             || (::isatty(STDERR_FILENO) && !isPseudoTerminalMultiplexer(status))))
        return;
    const int own = ::open("/proc/self/fd/2", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (own < 0)
        return;
    ::dup2(own, STDERR_FILENO);
    ::close(own);
}
