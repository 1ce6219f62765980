// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include "handlerbench.h"
#include "idlebench.h"
#include "receivecases.h"
#include "startupbench.h"

#include <QList>
#include <QString>

#include <chrono>

// The table bench/README.md carries: each measurement beside the bare window's, its target, and
// whether it was met.
struct Row
{
    QString what;
    QString program;
    QString bareWindow;
    QString target;
    QString met;
};

QList<Row> startupRows(const StartupComparison &startup);
Row memoryRow(const IdleCost &program, const IdleCost &bareWindow);
Row sendRow(const QList<double> &latencies);
// The receive, and for the largest size the memory it takes and the clear that follows it.
QList<Row> receiveRows(const ReceiveCase &receiveCase, const ReceiveTimes &times);
QList<Row> idleRows(const IdleCost &program, const IdleCost &bareWindow, std::chrono::seconds span,
                    int focusedSpans);

void printTable(const QList<Row> &rows);
