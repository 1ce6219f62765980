// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include "pseudoterminal.h"

#include <QByteArray>
#include <QMutex>

#include <atomic>
#include <thread>

// The device reading the line at a set rate in a thread of its own, a few bytes at a time, as a
// device on a 9600 bit/s line takes 960 bytes a second.
class PacedReader
{
public:
    PacedReader(PseudoTerminal &line, int bytesPerSecond);
    ~PacedReader();
    PacedReader(const PacedReader &) = delete;
    PacedReader &operator=(const PacedReader &) = delete;

    qsizetype readSoFar();

    // Stops reading; returns everything read.
    QByteArray stop();

private:
    std::atomic_bool reading{true};
    QMutex guard;
    QByteArray bytes;
    std::thread reader;
};
