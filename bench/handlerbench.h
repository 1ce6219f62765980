// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include "form1.h"
#include "ptyline.h"

#include <QList>

class QPushButton;

struct ReceiveTimes
{
    QList<double> held; // until Text2 holds the text
    QList<double> drawn; // until the window has drawn it
    QList<double> cleared; // a press of Command3 with the received text in Text2, until drawn
    double peakAboveIdleMiB = 0; // resident memory at its highest, above the window shown idle
    // How much more of the resident memory was pages of mapped files (fonts, libraries) after the
    // presses than with the window shown idle.
    double mappedFilesAboveIdleMiB = 0;
};

// The program's window in this process, on a pseudo-terminal, with its buttons pressed through
// Qt's mouse events as a hand presses them: the handlers timed from a press to its effect,
// including the button's own repaint that Qt does first, but not the X server's delivery of the
// press.
class HandlerBench
{
public:
    HandlerBench();

    // A press of Command1, from the moment the button is let go, to the first byte readable at
    // the far end of the line; in ms, one per press.
    QList<double> sendLatencies(int presses);

    // A press of Command2, from the moment the button is let go, to Text2 holding all that was
    // waiting and to the window showing it; in ms, one per press. The bytes are fed before each
    // press and taken in by the window's event loop as a device's would be. Each press but the
    // first follows a timed press of Command3 that clears the text received by the one before.
    ReceiveTimes receiveTimes(const QByteArray &waiting, const QString &shown, int presses);

private:
    QPushButton *button(const char *name);
    double pressTimedToDrawn(QPushButton *button);
    void holdDown(QPushButton *button);
    void feed(const QByteArray &bytes);

    PtyLine line;
    Form1 form;
    qint64 idleResidentKiB = 0;
    qint64 idleFileKiB = 0;
};
