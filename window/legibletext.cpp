// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#include "legibletext.h"

#include <QColor>

#include <algorithm>
#include <cmath>

namespace {

constexpr double aimedContrast = 7.0;
constexpr int steps = 64;

// As the guidelines define them, from sRGB.
double luminance(const QColor &colour)
{
    const auto linear = [](double value) {
        return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF())
            + 0.0722 * linear(colour.blueF());
}

double contrast(const QColor &one, const QColor &other)
{
    const double lighter = std::max(luminance(one), luminance(other));
    const double darker = std::min(luminance(one), luminance(other));
    return (lighter + 0.05) / (darker + 0.05);
}

QColor mixed(const QColor &from, const QColor &to, double share)
{
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * share),
                            float(from.greenF() + (to.greenF() - from.greenF()) * share),
                            float(from.blueF() + (to.blueF() - from.blueF()) * share));
}

} // namespace

QPalette withLegibleDisabledText(const QPalette &palette)
{
    // Styles fill a line edit's panel with its Base colour.
    const QColor background = palette.color(QPalette::Disabled, QPalette::Base);
    const QColor disabled = palette.color(QPalette::Disabled, QPalette::Text);
    QColor towards = palette.color(QPalette::Active, QPalette::Text);
    // A theme whose normal text would not do either: black or white, whichever reads better.
    if (contrast(towards, background) < aimedContrast)
        towards = contrast(Qt::black, background) > contrast(Qt::white, background)
                ? QColor(Qt::black)
                : QColor(Qt::white);
    QColor chosen = disabled;
    for (int step = 1; step <= steps && contrast(chosen, background) < aimedContrast; ++step)
        chosen = mixed(disabled, towards, double(step) / steps);
    QPalette legible = palette;
    legible.setColor(QPalette::Disabled, QPalette::Text, chosen);
    return legible;
}
