// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include "ptyline.h"
#include "screenwatch.h"

#include <QString>

#include <sys/types.h>

// A window program started as the program is meant to run here: with a pseudo-terminal of its
// own standing at port 1, in a private mount namespace. Ended when this goes.
class RunningProgram
{
public:
    explicit RunningProgram(const QString &path);
    ~RunningProgram();
    RunningProgram(const RunningProgram &) = delete;
    RunningProgram &operator=(const RunningProgram &) = delete;

    pid_t pid() const { return processId; }
    ScreenWatch::Clock::time_point launchedAt() const { return launchTime; }

    // Waits for the program's window; throws if none comes.
    ScreenWatch::Shown awaitWindow(ScreenWatch &watch) const;

private:
    QString programPath;
    PtyLine line;
    pid_t processId = -1;
    ScreenWatch::Clock::time_point launchTime;
};
