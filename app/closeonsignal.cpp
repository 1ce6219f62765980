// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#include "closeonsignal.h"

#include <QWidget>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int endingSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Where the handler reports a signal. A signal handler may do almost nothing safely; writing a
// byte to a pipe is one of the few things it may, and the event loop takes it from there.
volatile sig_atomic_t signalPipe = -1;

extern "C" void reportSignal(int)
{
    const int savedErrno = errno;
    const char signalled = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe, &signalled, 1);
    errno = savedErrno;
}

} // namespace

CloseOnSignal::CloseOnSignal(QWidget *window) : window(window)
{
    // Without a pipe the signals keep their default action: the program still ends.
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    signalPipe = pipeEnds[1];
    arrivals = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(arrivals, &QSocketNotifier::activated, this, &CloseOnSignal::closeWindow);

    struct sigaction action = {};
    action.sa_handler = reportSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : endingSignals) {
        struct sigaction previous = {};
        ::sigaction(signal, nullptr, &previous);
        // A signal ignored by whoever started the program (nohup ignores SIGHUP) stays ignored.
        if (previous.sa_handler != SIG_IGN)
            ::sigaction(signal, &action, nullptr);
    }
}

CloseOnSignal::~CloseOnSignal()
{
    for (const int signal : endingSignals) {
        struct sigaction current = {};
        ::sigaction(signal, nullptr, &current);
        if (current.sa_handler == reportSignal)
            ::signal(signal, SIG_DFL);
    }
    signalPipe = -1;
    for (const int end : pipeEnds) {
        if (end >= 0)
            ::close(end);
    }
}

void CloseOnSignal::closeWindow()
{
    char signalled[16];
    while (::read(pipeEnds[0], signalled, sizeof signalled) > 0) { }
    window->close();
}
