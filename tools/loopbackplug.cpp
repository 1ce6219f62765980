// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

// A loopback plug for port 1: runs a program with a pseudo-terminal standing at /dev/ttyS0 and
// sends every byte the program transmits straight back to its receive side.
#include "portnamespace.h"

#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int plugFailed = 125;

volatile sig_atomic_t programPid = 0;
volatile sig_atomic_t signalBeforeStart = 0;

void forwardToProgram(int signal)
{
    if (programPid > 0)
        kill(programPid, signal);
    else
        signalBeforeStart = signal;
}

void forwardInterruptAndTerminate()
{
    struct sigaction action = {};
    action.sa_handler = forwardToProgram;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// A signal that came while the program was being started is passed on now, not lost.
void rememberProgram(pid_t pid)
{
    sigset_t forwarded;
    sigset_t previous;
    sigemptyset(&forwarded);
    sigaddset(&forwarded, SIGINT);
    sigaddset(&forwarded, SIGTERM);
    sigprocmask(SIG_BLOCK, &forwarded, &previous);
    programPid = pid;
    if (signalBeforeStart != 0)
        kill(pid, signalBeforeStart);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

// glibc 2.36's <sys/pidfd.h> lacks extern "C", so its pidfd_open() cannot be linked from C++.
int openPidfd(pid_t pid)
{
    return int(syscall(SYS_pidfd_open, pid, 0));
}

int fail(const char *what)
{
    std::fprintf(stderr, "loopback-plug: %s: %s\n", what, std::strerror(errno));
    return plugFailed;
}

// Returns false if the pty failed; true once the program has ended.
bool echoUntilExit(int master, int programEnded)
{
    // One buffer at a time: while it waits to be written nothing more is read, so a program
    // that sends without receiving is held back as by flow control, not by an unbounded queue.
    std::array<char, 4096> pending;
    size_t begin = 0;
    size_t end = 0;
    for (;;) {
        const short masterEvents = begin == end ? POLLIN : POLLOUT;
        pollfd fds[] = {{programEnded, POLLIN, 0}, {master, masterEvents, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            fail("poll");
            return false;
        }
        if (fds[0].revents != 0)
            return true;
        if (fds[1].revents == 0)
            continue;

        if (begin == end) {
            const ssize_t got = read(master, pending.data(), pending.size());
            if (got > 0) {
                begin = 0;
                end = size_t(got);
            } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                // The slave is held open by this process, so end of file is a failure too.
                fail("read from the pty");
                return false;
            }
        } else {
            const ssize_t sent = write(master, pending.data() + begin, end - begin);
            if (sent > 0) {
                begin += size_t(sent);
            } else if (errno != EINTR && errno != EAGAIN) {
                fail("write to the pty");
                return false;
            }
        }
    }
}

int waitStatus(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    return status;
}

int shellStyleExitCode(int status)
{
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: loopback-plug PROGRAM [ARGS...]\n");
        return plugFailed;
    }

    // The plug keeps its own slave open so the master sees no hang-up when the program closes
    // the port, and bytes echoed before the program opens it wait in the slave's input.
    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        return fail("openpty");
    std::array<char, PATH_MAX> slavePath;
    if (const int error = ttyname_r(slave, slavePath.data(), slavePath.size())) {
        errno = error;
        return fail("ttyname_r");
    }
    // Raw, because with the line discipline's echo every byte would come back to the master,
    // be echoed again, and circle for ever.
    termios settings;
    if (tcgetattr(slave, &settings) != 0)
        return fail("tcgetattr");
    cfmakeraw(&settings);
    if (tcsetattr(slave, TCSANOW, &settings) != 0)
        return fail("tcsetattr");
    if (fcntl(master, F_SETFL, O_NONBLOCK) != 0)
        return fail("fcntl");

    forwardInterruptAndTerminate();
    const portnamespace::Launch launch =
            portnamespace::launchWithDeviceAtPortOne(slavePath.data(), {argv + 1, argv + argc});
    if (!launch.started()) {
        std::fprintf(stderr, "loopback-plug: %s\n", launch.failure.c_str());
        return plugFailed;
    }
    rememberProgram(launch.pid);
    std::fprintf(stderr, "loopback-plug: %s stands in for /dev/ttyS0\n", slavePath.data());

    const int programEnded = openPidfd(launch.pid);
    if (programEnded < 0)
        fail("pidfd_open");
    if (programEnded < 0 || !echoUntilExit(master, programEnded)) {
        // A program left without its loopback would wait for ever.
        kill(launch.pid, SIGKILL);
        waitStatus(launch.pid);
        return plugFailed;
    }
    return shellStyleExitCode(waitStatus(launch.pid));
}
