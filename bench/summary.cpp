// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#include "summary.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

// Nearest rank: always one of the measurements, never a value between two of them.
double percentile(const QList<double> &sorted, double fraction)
{
    const auto rank = qsizetype(std::ceil(fraction * double(sorted.size())));
    return sorted.at(std::clamp<qsizetype>(rank - 1, 0, sorted.size() - 1));
}

} // namespace

Summary summarize(QList<double> samples)
{
    if (samples.isEmpty())
        throw std::logic_error("no samples to summarize");
    std::sort(samples.begin(), samples.end());
    const qsizetype middle = samples.size() / 2;
    const double median = samples.size() % 2 != 0
            ? samples.at(middle)
            : (samples.at(middle - 1) + samples.at(middle)) / 2;
    return {median, percentile(samples, 0.95), samples.first(), samples.last()};
}
