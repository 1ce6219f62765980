// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#include "closeonsignal.h"

#include "form1.h"

#include <QEvent>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int endingSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Where the handler reports a signal. A signal handler may do almost nothing safely; writing a
// byte to a pipe is one of the few things it may, and the event loop takes it from there. The
// pipe and the handler stay until the process ends: a signal that comes while the window and the
// application are torn down is then a byte nobody reads, where the default action would kill the
// process half-way through its ending.
volatile sig_atomic_t signalPipe = -1;
// Until the window shows no event loop may run to read the pipe, so the handler ends the program
// itself; _exit() is as safe there as write().
volatile sig_atomic_t endAtOnce = 0;
int requestsPipe = -1;

extern "C" void reportSignal(int)
{
    if (endAtOnce)
        ::_exit(EXIT_FAILURE);
    const int savedErrno = errno;
    const char signalled = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe, &signalled, 1);
    errno = savedErrno;
}

// False without a pipe: the signals then keep their default action, and still end the program.
bool handleSignalsOnce()
{
    static const bool handled = [] {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
            return false;
        requestsPipe = ends[0];
        signalPipe = ends[1];
        struct sigaction action = {};
        action.sa_handler = reportSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (const int signal : endingSignals) {
            struct sigaction previous = {};
            ::sigaction(signal, nullptr, &previous);
            // A signal ignored by whoever started the program (nohup ignores SIGHUP) stays
            // ignored.
            if (previous.sa_handler != SIG_IGN)
                ::sigaction(signal, &action, nullptr);
        }
        return true;
    }();
    return handled;
}

void readRequestsDry()
{
    char signalled[64];
    while (::read(requestsPipe, signalled, sizeof signalled) > 0) { }
}

} // namespace

void CloseOnSignal::endAtOnceUntilTheWindowShows()
{
    endAtOnce = 1;
    handleSignalsOnce();
}

CloseOnSignal::CloseOnSignal(Form1 *window) : window(window)
{
    if (!handleSignalsOnce())
        return;
    window->installEventFilter(this);
    // Requests that came before this window were not meant for it.
    readRequestsDry();
    auto *requests = new QSocketNotifier(requestsPipe, QSocketNotifier::Read, this);
    connect(requests, &QSocketNotifier::activated, this, &CloseOnSignal::passRequestOn);
    connect(window, &Form1::endingFailed, this, &CloseOnSignal::forgetRequests);
}

// The window shows just before the event loop starts, which reads the pipe from then on.
bool CloseOnSignal::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show) {
        endAtOnce = 0;
        watched->removeEventFilter(this);
    }
    return false;
}

// The pipe is read dry before anything else, whatever the window then does: a byte left in it
// would wake the notifier again at once, and keep a core busy while a report waits for OK.
void CloseOnSignal::passRequestOn()
{
    readRequestsDry();
    window->endOnRequest();
}

// The ending closed the port with the event loop stopped; requests that came meanwhile were part
// of that ending, and must not close the report of how it went.
void CloseOnSignal::forgetRequests()
{
    readRequestsDry();
}
