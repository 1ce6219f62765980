// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QLineEdit>

#include <vector>

class QPainter;
class QTextLayout;

// A line edit that only shows text, drawn as a QLineEdit draws it but laying out only the part in
// view. A QLineEdit shapes and lays out its whole text on every setText(), which for megabytes of
// received text freezes the window and takes hundreds of megabytes; here setText() only stores
// the text, and a paint lays out the few characters that can be seen.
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
    struct Position
    {
        qsizetype index;
        qint64 x; // in 1/64 pixel, the unit of Qt's text layout
    };

    struct Glyph
    {
        qint32 advance = -1; // -1 until first needed
        // From the baseline, in whole pixels, as QFontMetrics::boundingRect() gives them.
        qint8 inkTop = 0;
        qint8 inkBottom = 0;
        qint16 ascent = 0; // of the face it comes from, in 1/64 pixel
    };

    QRect lineIn(const QRect &contents, Qt::Alignment alignment) const;
    void scrollAsQLineEdit(int lineWidth, Qt::Alignment alignment);
    void drawPartInView(QPainter &painter, const QRect &line, const QRect &contents);
    void layOut(QTextLayout &layout, const QString &part) const;
    void measureText();
    const Glyph &glyphOf(QChar character);
    Position after(const QString &shown, Position position);
    Position positionAtOrBefore(qint64 x);

    // Where QLineEdit has scrolled its text to, kept and updated as QLineEdit keeps it, because
    // which part of a long text is in view depends on the text shown before.
    int horizontalScroll = 0;
    bool measured = false;
    qint64 textWidth = 0;
    int inkHeight = 0; // from the highest to the lowest ink of any character
    qint64 ascent = 0; // the highest of the faces the text comes from, in 1/64 pixel
    qint64 tabStopDistance = 0;
    // Every so many characters, where that character starts: a paint finds the part in view from
    // the nearest one instead of from the start.
    std::vector<Position> checkpoints;
    // Each character of the Basic Multilingual Plane.
    std::vector<Glyph> glyphs;
};
