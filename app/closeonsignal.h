// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QObject>

class Form1;

// Ends the program on SIGTERM, SIGINT and SIGHUP (a `kill`, a service manager, Ctrl+C in the
// terminal that started it, logging out) as closing its window does, so that the window's own
// ending runs and queued output still goes out. Before the window shows, a signal ends the
// program at once; from then on each is passed to the window as a request, which does what the
// window's stage says (Form1::Stage). Unix only: Windows sends a GUI program no such signals,
// only the window messages that close it already.
class CloseOnSignal : public QObject
{
    Q_OBJECT

public:
    // From now until the window shows, a termination signal ends the program at once with
    // failure status: starting and loading wait in calls that no event loop interrupts (the
    // display's connection, another program's lock file, the device's open), and nothing has been
    // sent yet. To be called first in main.
    static void endAtOnceUntilTheWindowShows();

    explicit CloseOnSignal(Form1 *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void passRequestOn();
    void forgetRequests();

    Form1 *window;
};
