// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QtGlobal>

#include <sys/types.h>

// What the kernel has counted for a running process, over all of its threads.
struct ProcessCounters
{
    // Times a thread that slept was woken. Preemptions of a running thread are not counted: they
    // come from whatever else the machine runs, not from the program.
    qint64 wakeUps = 0;
    qint64 cpuNanoseconds = 0;

    ProcessCounters operator-(const ProcessCounters &earlier) const
    {
        return {wakeUps - earlier.wakeUps, cpuNanoseconds - earlier.cpuNanoseconds};
    }
};

ProcessCounters countersOf(pid_t pid);

// The highest resident set size the process has reached, in KiB.
qint64 peakResidentKiB(pid_t pid);

// How much of this process's resident memory is pages of mapped files (libraries and fonts),
// which the kernel shares with other processes and can drop and read back, in KiB.
qint64 ownResidentFileKiB();

// Starts the highest resident set size of this process afresh from what it holds now, and
// returns that, in KiB.
qint64 restartOwnPeakResidentKiB();
