// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QChar>
#include <QFont>
#include <QHash>
#include <QRawFont>
#include <QString>

#include <vector>

class QTextLayout;
class QTextLine;

// The advance of every character of one text as a QTextLayout of the whole text would give it,
// found by laying out each distinct character once, not the whole text.
//
// Two things make a character's width depend on more than the character. Qt picks the face that
// draws it from the fallback list of its run's script, and a punctuation mark, digit or other
// character of no script of its own takes the script of the run it is in. And a face that a
// fallback list has loaded is used before faces it has not, so what an earlier text loaded
// changes the face (and width) of a later one. So each text is measured afresh, every character
// in the script of its run, laid out beside a character of that script.
class CharacterWidths
{
public:
    struct Position
    {
        qsizetype index = 0;
        qint64 x = 0; // in 1/64 pixel, the unit of Qt's text layout
        QChar::Script script = QChar::Script_Common; // of the run the last character is in
    };

    void measure(const QString &text, const QFont &font, Qt::LayoutDirection direction);

    Position start() const { return {0, 0, firstScript}; }
    Position after(const QString &text, Position position) const;
    // After the last character: x is the width of the whole text.
    Position end() const { return endPosition; }
    // Where the character at or before the index starts.
    Position atOrBefore(const QString &text, qsizetype index) const;
    // Where every so many characters start, left to right, so that a position in a long text is
    // found from the nearest one instead of from the start.
    const std::vector<Position> &checkpoints() const { return everySoMany; }

    // A character of the script, which characters of no script of their own laid out after it
    // are in a run of, as they are in the text; empty for the text's own run where it has none.
    QString leaderOf(QChar::Script script) const { return leaders[script]; }

    qint64 ascent() const { return lineAscent; }
    // As QFontMetrics::boundingRect() of the whole text gives it.
    int boundingHeight() const { return runsHeight; }

private:
    struct Measures
    {
        qint32 advance = -1; // -1 where the text has no such character
        // Of the character as the text holds it: its glyph's face, and how far up (negative) and
        // down from the baseline its ink reaches, in 1/64 pixel.
        qint32 face = -1;
        qint32 inkTop = 0;
        qint32 inkBottom = 0;
    };

    // How far up (negative) and down from the baseline a glyph's ink reaches, in 1/64 pixel.
    struct Ink
    {
        qint32 top;
        qint32 bottom;
        bool any;
    };

    const Measures &measuresOf(QChar::Script script, char32_t character) const;
    void measureLine(const QString &text);
    using MeasuresIterator = std::vector<Measures *>::iterator;
    void takeFacesAndInk(const QString &text, const QTextLine &line, MeasuresIterator first,
                         MeasuresIterator last);
    qint32 indexOf(const QRawFont &font);
    Ink inkOf(qint32 face, quint32 glyph);
    void measureEach(const QString &characters, QChar::Script script, const QFont &font,
                     Qt::LayoutDirection direction);

    QChar::Script firstScript = QChar::Script_Common;
    qint64 lineAscent = 0;
    int runsHeight = 0;
    Position endPosition;
    std::vector<Position> everySoMany;
    // Every face a text has been drawn from, kept from text to text with the ink of its glyphs
    // met so far: a glyph's ink depends on its face and itself only, and the face held here
    // keeps its engine, and so its identity, alive.
    struct Face
    {
        QRawFont font;
        qint64 ascent; // in 1/64 pixel
        qint64 height;
        QHash<quint32, Ink> inks; // by glyph
    };
    std::vector<Face> faces;
    qint64 tabStop = 0;
    // Per script, each character of the Basic Multilingual Plane.
    std::vector<std::vector<Measures>> basicMeasures;
    QHash<quint64, Measures> supplementaryMeasures; // by script << 32 | code point
    std::vector<QString> leaders;
};

// What QLineEdit draws for a character it holds: control characters as spaces.
QChar shownAs(QChar character);

// One line of text laid out as QLineEdit lays out its text, with the characters as it shows them;
// the first `hidden` characters are there for their effect on the rest and draw nothing.
void layOutAsLineEdit(QTextLayout &layout, const QString &text, const QFont &font,
                      Qt::LayoutDirection direction, qsizetype hidden = 0);
