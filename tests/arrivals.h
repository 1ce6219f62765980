// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include "serialcontrol.h"

#include <QSignalSpy>
#include <QTest>

// Counts the bytes a serial control takes in from the line, so that a test can wait until what
// the device sent has been taken in before a fetch: on Windows Qt takes bytes in through its own
// asynchronous wait, some time after they reached the driver, and a fetch gives only what has
// been taken in by then.
class Arrivals
{
public:
    explicit Arrivals(SerialControl &control) : spy(&control, &SerialControl::arrived) { }

    // Waits until `count` more bytes than at the last wait have been taken in, kept or dropped
    // beyond the receive buffer; false when they do not come within the time.
    bool waitFor(qint64 count, int timeoutMs = 20000)
    {
        expected += count;
        return QTest::qWaitFor([&] { return takenIn() >= expected; }, timeoutMs);
    }

    // What a fetch needs before it is asked: on Linux nothing, since a fetch takes in what the
    // driver holds, as the tests of it show; on Windows the bytes taken in.
    bool readyForAFetch(qint64 count)
    {
#ifdef Q_OS_WIN
        return waitFor(count);
#else
        expected += count;
        return true;
#endif
    }

private:
    qint64 takenIn() const
    {
        qint64 sum = 0;
        for (const QList<QVariant> &arrival : spy)
            sum += arrival.first().toLongLong();
        return sum;
    }

    QSignalSpy spy;
    qint64 expected = 0;
};
