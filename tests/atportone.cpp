// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

// Runs a program with a device of the caller's standing at port 1 (/dev/ttyS0), in a private
// mount namespace, for a test that plays the device itself: a test in another language than C++,
// which holds the far end of a pseudo-terminal and gives its slave here. Passes SIGTERM and SIGINT
// on to the program and exits as it does.
// Usage: at-port-one DEVICE PROGRAM [ARGS...]
#include "portnamespace.h"

#include <cerrno>
#include <csignal>
#include <cstdio>

#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int fixtureFailed = 125;

volatile sig_atomic_t programPid = 0;
volatile sig_atomic_t signalBeforeStart = 0;

void forwardToProgram(int signal)
{
    if (programPid > 0)
        kill(programPid, signal);
    else
        signalBeforeStart = signal;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: at-port-one DEVICE PROGRAM [ARGS...]\n");
        return fixtureFailed;
    }
    struct sigaction action = {};
    action.sa_handler = forwardToProgram;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);

    const portnamespace::Launch launch =
            portnamespace::launchWithDeviceAtPortOne(argv[1], {argv + 2, argv + argc});
    if (!launch.started()) {
        std::fprintf(stderr, "at-port-one: %s\n", launch.failure.c_str());
        return fixtureFailed;
    }
    // A signal that came while the program was being started is passed on now, not lost.
    sigset_t forwarded;
    sigset_t previous;
    sigemptyset(&forwarded);
    sigaddset(&forwarded, SIGTERM);
    sigaddset(&forwarded, SIGINT);
    sigprocmask(SIG_BLOCK, &forwarded, &previous);
    programPid = launch.pid;
    if (signalBeforeStart != 0)
        kill(launch.pid, signalBeforeStart);
    sigprocmask(SIG_SETMASK, &previous, nullptr);

    int status = 0;
    while (waitpid(launch.pid, &status, 0) < 0 && errno == EINTR) { }
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}
