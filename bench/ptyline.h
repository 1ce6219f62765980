// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QByteArrayView>
#include <QString>

// A pseudo-terminal standing in for the serial line: the window opens the slave, and the bench
// plays the device on the master.
class PtyLine
{
public:
    PtyLine();
    ~PtyLine();
    PtyLine(const PtyLine &) = delete;
    PtyLine &operator=(const PtyLine &) = delete;

    QString slavePath() const { return path; }

    // The device sends as much of `bytes` as the line takes now, without waiting; returns how
    // much that was. A pty holds only a few KiB until the window reads them.
    qsizetype sendSome(QByteArrayView bytes);

    // Bytes the device sent that the window has not read yet.
    int unreadByWindow() const;

    // Runs the event loop until the window has put something on the line; false after
    // `timeoutMs`.
    bool awaitWindowOutput(int timeoutMs);

    // Everything the window has put on the line so far, taken off it.
    QByteArray takeWindowOutput();

private:
    int master = -1;
    int slave = -1;
    QString path;
};
