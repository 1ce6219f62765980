// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include "characterwidths.h"

#include <QLineEdit>

class QPainter;
class QTextLayout;

// A line edit that only shows text, drawn as a QLineEdit draws it but laying out only the part in
// view. A QLineEdit shapes and lays out its whole text on every setText(), which for megabytes of
// received text freezes the window and takes hundreds of megabytes; here setText() measures each
// distinct character once and sums their advances, and a paint lays out, with Qt's own layout,
// only the end of the text from a little before the part in view.
//
// It holds its text in QLineEdit itself, so text(), the text property and the textChanged signal
// are QLineEdit's own, and it has no Q_OBJECT of its own, so it presents itself as the QLineEdit
// it stands in for. It is meant for left-to-right text in a box whose cursor stays at the end:
// one that is disabled or read-only and given its text by setText().
class DisplayLineEdit : public QLineEdit
{
public:
    explicit DisplayLineEdit(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    using Position = CharacterWidths::Position;

    void measureText();
    QRect lineIn(const QRect &contents, Qt::Alignment alignment) const;
    void scrollAsQLineEdit(int lineWidth, Qt::Alignment alignment);
    void drawPartInView(QPainter &painter, const QRect &line, const QRect &contents);
    qreal layOutPart(QTextLayout &layout, Position from, qsizetype to) const;
    Position positionAtOrBefore(qint64 x) const;

    // Where QLineEdit has scrolled its text to, kept and updated as QLineEdit keeps it, because
    // which part of a long text is in view depends on the text shown before.
    int horizontalScroll = 0;
    CharacterWidths widths;
    qint64 textWidth = 0; // to the cursor after the last character, in 1/64 pixel
    qint64 naturalWidth = 0; // and on to the end of the last character's ink
};
