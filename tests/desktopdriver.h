// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

// Drives a real program's windows on the X display, as a person at the keyboard and mouse would.
// Every wait is bounded; a failed step returns false or an empty id rather than hanging the test.
class DesktopDriver
{
public:
    // Why the desktop cannot be driven here, or empty when it can.
    static QString unavailableReason();

    // The id of the process's visible window with exactly this title, once one appears. Asking by
    // process keeps a window of an earlier run, which the X server may not have dropped yet, out.
    // A program under Wine takes several seconds to show its first window.
    QString waitForWindow(qint64 pid, const QString &title, int timeoutMs = 30000);
    // The same for a window other than `besides`: a report over the program's main window, which
    // bears the same title.
    QString waitForWindow(qint64 pid, const QString &title, const QString &besides,
                          int timeoutMs = 30000);
    bool windowExists(const QString &title);
    QSize size(const QString &window);
    // The window's WM_CLASS: its instance name and its class name. Empty when it cannot be read.
    QStringList windowClass(const QString &window);

    bool focus(const QString &window);
    bool type(const QString &text);
    // Puts the text on the clipboard and presses Ctrl+V.
    bool paste(const QString &text);
    // Keys pressed in turn, named as xdotool names them and separated by spaces ("ctrl+a End").
    bool key(const QString &keys);
    bool click(const QString &window, QPoint clientPosition);

    // This part of the window as the X server shows it now: what the program last drew there,
    // not drawn afresh. Null when the window cannot be read.
    QImage picture(const QString &window, const QRect &area);

    // How wide, in pixels, what is drawn on the plain background of this part of the window is:
    // from the leftmost to the rightmost pixel that differs from the most common colour there.
    // -1 when the window cannot be read.
    int drawnWidth(const QString &window, const QRect &area);

    // Asks the window to close the way its frame's close button does.
    bool closeFromFrame(const QString &window);

private:
    bool xdotool(const QStringList &arguments, QString *output = nullptr, int timeoutMs = 10000);
};
