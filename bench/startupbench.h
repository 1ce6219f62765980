// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include "screenwatch.h"

#include <QList>
#include <QString>

// Start-up times of one program over many runs.
struct StartupRuns
{
    QList<double> mappedMs; // launch to the window mapped
    QList<double> drawnMs; // launch to the window's first pixels
};

struct StartupComparison
{
    StartupRuns program;
    StartupRuns bareWindow;
};

// Starts the two in turn, `runs` times each, after one unrecorded start of each to warm the
// caches.
StartupComparison compareStartup(ScreenWatch &watch, const QString &program,
                                 const QString &bareWindow, int runs);
