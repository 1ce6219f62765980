// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#include "buttonfont.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>

namespace {

// Two thirds of a pixel at 96 dpi: a smaller step tries sizes that come out in the same pixels.
constexpr qreal pointStep = 0.5;

// Where the button's style draws its caption, less a pixel on each side, so that the outermost
// strokes keep clear of the frame.
QRectF captionRoom(const QPushButton &button)
{
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    return QRectF(button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button))
            .adjusted(1, 0, -1, 0);
}

bool fitsEveryButton(const QFont &font, const QList<QPushButton *> &buttons)
{
    const QFontMetricsF metrics(font);
    return std::all_of(buttons.cbegin(), buttons.cend(), [&](const QPushButton *button) {
        const QRectF room = captionRoom(*button);
        return metrics.horizontalAdvance(button->text()) <= room.width()
                && metrics.height() <= room.height();
    });
}

} // namespace

void fitCaptionsInButtons(const QList<QPushButton *> &buttons)
{
    if (buttons.isEmpty())
        return;
    QFont font = buttons.first()->font();
    if (fitsEveryButton(font, buttons))
        return;
    // Desktops give their font in points; one given in pixels is made points here.
    if (font.pointSizeF() <= 0)
        font.setPointSizeF(QFontInfo(font).pointSizeF());
    while (font.pointSizeF() > pointStep && !fitsEveryButton(font, buttons))
        font.setPointSizeF(font.pointSizeF() - pointStep);
    for (QPushButton *button : buttons)
        button->setFont(font);
}
