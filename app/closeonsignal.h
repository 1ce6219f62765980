// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QObject>
#include <QSocketNotifier>

class QWidget;

// Ends the program on SIGTERM, SIGINT and SIGHUP (a `kill`, a service manager, Ctrl+C in the
// terminal that started it, logging out) as closing its window does, so that the window's own
// ending runs and queued output still goes out. Unix only: Windows sends a GUI program no such
// signals, only the window messages that close it already.
class CloseOnSignal : public QObject
{
    Q_OBJECT

public:
    explicit CloseOnSignal(QWidget *window);
    ~CloseOnSignal() override;
    CloseOnSignal(const CloseOnSignal &) = delete;
    CloseOnSignal &operator=(const CloseOnSignal &) = delete;

private:
    void closeWindow();

    QWidget *window;
    int pipeEnds[2] = {-1, -1};
    QSocketNotifier *arrivals = nullptr;
};
