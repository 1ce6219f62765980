// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// What a device may have sent by the time the user presses receive, and the text it must show as.
struct ReceiveCase
{
    QString name;
    QByteArray bytes;
    QString text;
    // The longest the window may take to draw it, in ms; 0 for the target of its size.
    double drawnTargetMs = 0;
};

// 64 KiB and 4 MiB of random bytes; then 1 KiB, 64 KiB, 1 MiB and 4 MiB (what the port layer holds
// at most), each of printable ASCII and of Traditional Chinese in Big5.
QList<ReceiveCase> receiveCases();
