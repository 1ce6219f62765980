// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include "processcounters.h"
#include "screenwatch.h"

#include <QString>

#include <chrono>

// What a shown window costs while nobody uses it, with no window focused and with its own.
struct IdleCost
{
    ProcessCounters unfocused;
    ProcessCounters focused; // the median of several spans
    double peakResidentMiB = 0; // at the end, long after painting and font loading
};

IdleCost measureIdle(ScreenWatch &watch, const QString &path, std::chrono::seconds span,
                     int focusedSpans);
