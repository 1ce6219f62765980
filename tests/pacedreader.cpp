// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#include "pacedreader.h"

#include <QMutexLocker>

#include <chrono>

PacedReader::PacedReader(PseudoTerminal &line, int bytesPerSecond)
{
    constexpr int stepsPerSecond = 10;
    reader = std::thread([this, &line, bytesPerSecond] {
        auto next = std::chrono::steady_clock::now();
        while (reading) {
            const QByteArray step = line.readNow(bytesPerSecond / stepsPerSecond);
            {
                const QMutexLocker lock(&guard);
                bytes += step;
            }
            next += std::chrono::milliseconds(1000 / stepsPerSecond);
            std::this_thread::sleep_until(next);
        }
    });
}

PacedReader::~PacedReader()
{
    stop();
}

qsizetype PacedReader::readSoFar()
{
    const QMutexLocker lock(&guard);
    return bytes.size();
}

QByteArray PacedReader::stop()
{
    reading = false;
    if (reader.joinable())
        reader.join();
    const QMutexLocker lock(&guard);
    return bytes;
}
