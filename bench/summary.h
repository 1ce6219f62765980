// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QList>

// The middle and the spread of repeated measurements.
struct Summary
{
    double median = 0;
    double percentile95 = 0;
    double min = 0;
    double max = 0;
};

Summary summarize(QList<double> samples);
