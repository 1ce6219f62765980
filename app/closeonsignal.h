// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QObject>

class Form1;

// Ends the program on SIGTERM, SIGINT and SIGHUP (a `kill`, a service manager, Ctrl+C in the
// terminal that started it, logging out) as closing its window does, so that the window's own
// ending runs and queued output still goes out. Unix only: Windows sends a GUI program no such
// signals, only the window messages that close it already.
class CloseOnSignal : public QObject
{
    Q_OBJECT

public:
    explicit CloseOnSignal(Form1 *window);

private:
    void passRequestOn();
    void forgetRequests();

    Form1 *window;
};
