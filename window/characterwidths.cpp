// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#include "characterwidths.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>

#include <algorithm>
#include <tuple>

namespace {

qint64 inLayoutUnits(qreal pixels)
{
    return qRound64(pixels * 64);
}

// Read for every character of texts of megabytes: inline, with the rare surrogate pair apart.
inline char32_t codePointAt(const QString &text, qsizetype index, int &units)
{
    const QChar first = text[index];
    units = 1;
    if (Q_UNLIKELY(first.isHighSurrogate()) && index + 1 < text.size()
        && text[index + 1].isLowSurrogate()) {
        units = 2;
        return QChar::surrogateToUcs4(first, text[index + 1]);
    }
    return first.unicode();
}

// QChar::script() of every character of the Basic Multilingual Plane, looked up once, before
// main(): a text of megabytes asks for it twice per character, and a function-local table would
// cost a guard on every call.
const std::vector<quint8> basicScripts = [] {
    std::vector<quint8> scripts(0x10000);
    for (char32_t c = 0; c < 0x10000; ++c)
        scripts[c] = quint8(QChar::script(c));
    return scripts;
}();

QChar::Script scriptOf(char32_t character)
{
    return character < 0x10000 ? QChar::Script(basicScripts[character]) : QChar::script(character);
}

// What a character of the Basic Multilingual Plane does to the script of the run it is in, as
// Qt's itemizer splits a text: a character of no script of its own (Common, Inherited, Unknown),
// and a combining mark, keep the run's script; any other starts a run of its own script where
// the run is of another. Looked up once, as the scripts are: QChar::isMark() is a call into Qt.
constexpr quint8 keepsRunScript = 0xFF;
static_assert(QChar::ScriptCount < keepsRunScript);

bool keepsRun(char32_t character)
{
    return QChar::script(character) <= QChar::Script_Common || QChar::isMark(character);
}

const std::vector<quint8> basicRunScripts = [] {
    std::vector<quint8> scripts(0x10000);
    for (char32_t c = 0; c < 0x10000; ++c)
        scripts[c] = keepsRun(c) ? keepsRunScript : quint8(QChar::script(c));
    return scripts;
}();

QChar::Script supplementaryRunScriptWith(QChar::Script run, char32_t character)
{
    return keepsRun(character) ? run : QChar::script(character);
}

// The script of the run a character is in, given that of the run before it.
inline QChar::Script runScriptWith(QChar::Script run, char32_t character)
{
    if (character >= 0x10000)
        return supplementaryRunScriptWith(run, character);
    const quint8 own = basicRunScripts[character];
    return own == keepsRunScript ? run : QChar::Script(own);
}

// Characters of no script before the first that has one are in that one's run.
QChar::Script firstScriptOf(const QString &text)
{
    int units = 1;
    for (qsizetype index = 0; index < text.size(); index += units) {
        const QChar::Script own = scriptOf(codePointAt(text, index, units));
        if (own > QChar::Script_Common)
            return own;
    }
    return QChar::Script_Common;
}

} // namespace

QChar shownAs(QChar character)
{
    const bool control = character.unicode() < 0x20 && character != u'\t';
    return control || character == QChar::LineSeparator || character == QChar::ParagraphSeparator
                    || character == QChar::ObjectReplacementCharacter
            ? QChar(u' ')
            : character;
}

namespace {

void setUp(QTextLayout &layout, const QString &text, const QFont &font,
           Qt::LayoutDirection direction)
{
    layout.setText(text);
    layout.setFont(font);
    QTextOption option;
    option.setTextDirection(direction);
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    layout.setTextOption(option);
}

void layOut(QTextLayout &layout, const QString &text, const QFont &font,
            Qt::LayoutDirection direction, qsizetype hidden = 0)
{
    setUp(layout, text, font, direction);
    if (hidden > 0) {
        QTextLayout::FormatRange unseen;
        unseen.start = 0;
        unseen.length = int(hidden);
        unseen.format.setForeground(Qt::transparent);
        layout.setFormats({unseen});
    }
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
}

// The text laid out in lines of a few dozen glyphs, each its own stretch of format, so that
// finding where a character starts walks its line and its run, not the whole text up to it: Qt
// walks a run (up to 4096 characters, and ended where the format changes) from its start. Qt
// settles each character's script over the whole text before it cuts runs by format, and its
// face character by character in order, so each keeps the glyph, face and advance it has in one
// line.
void layOutInLines(QTextLayout &layout, const QString &text, const QFont &font,
                   Qt::LayoutDirection direction)
{
    constexpr int lineLength = 64;
    setUp(layout, text, font, direction);
    QList<QTextLayout::FormatRange> stretches;
    for (int start = 0; start < text.size(); start += lineLength) {
        QTextLayout::FormatRange stretch;
        stretch.start = start;
        stretch.length = lineLength;
        stretch.format.setProperty(QTextFormat::UserProperty, start / lineLength % 2);
        stretches.append(stretch);
    }
    layout.setFormats(stretches);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
        line.setNumColumns(lineLength);
    layout.endLayout();
}

// What to add to an x in each line of a layout to have it as in the same text in one line.
std::vector<qreal> lineShifts(const QTextLayout &layout)
{
    std::vector<qreal> shifts;
    qreal lineEnd = 0;
    for (int index = 0; index < layout.lineCount(); ++index) {
        const QTextLine line = layout.lineAt(index);
        const qreal lineStart = line.cursorToX(line.textStart());
        shifts.push_back(lineEnd - lineStart);
        lineEnd += line.cursorToX(line.textStart() + line.textLength()) - lineStart;
    }
    return shifts;
}

QString asShown(QString text)
{
    std::transform(text.cbegin(), text.cend(), text.begin(), shownAs);
    return text;
}

} // namespace

void layOutAsLineEdit(QTextLayout &layout, const QString &text, const QFont &font,
                      Qt::LayoutDirection direction, qsizetype hidden)
{
    layOut(layout, asShown(text), font, direction, hidden);
}

void CharacterWidths::measure(const QString &text, const QFont &font, Qt::LayoutDirection direction)
{
    basicMeasures.assign(QChar::ScriptCount, {});
    supplementaryMeasures.clear();
    tabStop = inLayoutUnits(QFontMetricsF(font).horizontalAdvance(QStringLiteral("\t")));
    firstScript = firstScriptOf(text);

    // Each distinct character once per script, in the order the text first has it: the face it
    // comes from can depend on the faces loaded for the characters before it.
    std::vector<QString> distinct(QChar::ScriptCount);
    leaders.assign(QChar::ScriptCount, QString());
    bool hasTab = false;
    Position position = start();
    int units = 1;
    for (; position.index < text.size(); position.index += units) {
        const char32_t character = codePointAt(text, position.index, units);
        position.script = runScriptWith(position.script, character);
        if (character == u'\t') {
            hasTab = true;
            continue;
        }
        bool seen;
        if (units == 1) {
            std::vector<Measures> &measures = basicMeasures[position.script];
            if (measures.empty())
                measures.resize(0x10000);
            seen = measures[character].advance >= 0;
            measures[character].advance = 0;
        } else {
            const quint64 key = quint64(position.script) << 32 | character;
            seen = supplementaryMeasures.contains(key);
            supplementaryMeasures[key].advance = 0;
        }
        if (seen)
            continue;
        distinct[position.script] += text.mid(position.index, units);
        // Whether a character is its run's leader depends on the character and the run only,
        // so its first time in that run settles it.
        if (scriptOf(character) == position.script && leaders[position.script].isEmpty())
            leaders[position.script] = text.mid(position.index, units);
    }

    lineAscent = 0;
    // A text of tabs only, or of nothing, takes its line's height from the font itself.
    if (hasTab || text.isEmpty()) {
        QTextLayout fontAlone;
        layOut(fontAlone, QString(), font, direction);
        lineAscent = inLayoutUnits(fontAlone.lineAt(0).ascent());
    }
    for (int script = 0; script < QChar::ScriptCount; ++script) {
        if (!distinct[script].isEmpty())
            measureEach(distinct[script], QChar::Script(script), font, direction);
    }
    measureLine(text);
}

namespace {

// Where each glyph of a line starts, left to right: for left-to-right text of one glyph a
// character, where each character starts.
std::vector<qreal> glyphStarts(const QTextLine &line)
{
    std::vector<qreal> starts;
    for (const QGlyphRun &run : line.glyphRuns()) {
        for (const QPointF &position : run.positions())
            starts.push_back(position.x());
    }
    std::sort(starts.begin(), starts.end());
    return starts;
}

// Where each character of a line starts, one by one from the start of the line.
void appendCharacterStarts(std::vector<qreal> &starts, const QString &text, const QTextLine &line,
                           qreal shift)
{
    int units = 1;
    for (qsizetype character = line.textStart(); character < line.textStart() + line.textLength();
         character += units) {
        codePointAt(text, character, units);
        starts.push_back(line.cursorToX(int(character)) + shift);
    }
}

// Where each character of the text starts, as in one line, and last where the text ends. Laid
// out in one line where each character has a glyph of its own, as they nearly always do once
// shown, so that the glyphs' positions are the characters' starts; else in short lines, where
// characters that share a glyph, take several or take none are found one by one from the start of
// their line.
std::vector<qreal> characterStarts(QTextLayout &layout, const QString &text, const QFont &font,
                                   Qt::LayoutDirection direction, size_t characterCount)
{
    layOut(layout, text, font, direction);
    std::vector<qreal> starts = glyphStarts(layout.lineAt(0));
    std::vector<qreal> shifts{0};
    if (starts.size() != characterCount) {
        layOutInLines(layout, text, font, direction);
        shifts = lineShifts(layout);
        starts.clear();
        for (int line = 0; line < layout.lineCount(); ++line)
            appendCharacterStarts(starts, text, layout.lineAt(line), shifts[size_t(line)]);
    }
    const QTextLine lastLine = layout.lineAt(layout.lineCount() - 1);
    starts.push_back(lastLine.cursorToX(int(text.size())) + shifts.back());
    return starts;
}

qsizetype codePointCount(const QString &text, qsizetype from, qsizetype length)
{
    qsizetype count = 0;
    int units = 1;
    for (qsizetype index = from; index < from + length; index += units) {
        codePointAt(text, index, units);
        ++count;
    }
    return count;
}

} // namespace

// All the distinct characters of a script laid out in one text, in the order the text first has
// them: in a run of that script, since a character of it is among them, and each one's face
// chosen with the faces loaded that were loaded when the text came to it.
void CharacterWidths::measureEach(const QString &characters, QChar::Script script,
                                  const QFont &font, Qt::LayoutDirection direction)
{
    std::vector<Measures *> measures;
    int units = 1;
    for (qsizetype index = 0; index < characters.size(); index += units) {
        const char32_t character = codePointAt(characters, index, units);
        measures.push_back(units == 1 ? &basicMeasures[script][character]
                                      : &supplementaryMeasures[quint64(script) << 32 | character]);
    }

    QTextLayout shown;
    const std::vector<qreal> starts =
            characterStarts(shown, asShown(characters), font, direction, measures.size());
    // The lines together have the faces of the one line, whose ascent is the highest of theirs.
    for (int line = 0; line < shown.lineCount(); ++line)
        lineAscent = std::max(lineAscent, inLayoutUnits(shown.lineAt(line).ascent()));
    for (size_t k = 0; k < measures.size(); ++k)
        measures[k]->advance = qint32(inLayoutUnits(starts[k + 1]) - inLayoutUnits(starts[k]));

    // QLineEdit measures the height of the text as it holds it, not as it draws it, so the faces
    // and ink come from the text laid out as held, in short lines: a glyph's character is found
    // within its line.
    QTextLayout held;
    layOutInLines(held, characters, font, direction);
    auto lineMeasures = measures.begin();
    for (int index = 0; index < held.lineCount(); ++index) {
        const QTextLine line = held.lineAt(index);
        const auto lineEnd = std::next(
                lineMeasures, codePointCount(characters, line.textStart(), line.textLength()));
        takeFacesAndInk(characters, line, lineMeasures, lineEnd);
        lineMeasures = lineEnd;
    }
}

// Each glyph's face and ink go to its character: the glyphs in order along the line, those of no
// advance (standing where the next one does) before those with ink.
void CharacterWidths::takeFacesAndInk(const QString &text, const QTextLine &line,
                                      MeasuresIterator first, MeasuresIterator last)
{
    struct Glyph
    {
        qreal x;
        bool hasInk;
        qint32 face;
        Ink ink;
    };
    std::vector<Glyph> glyphs;
    for (const QGlyphRun &run : line.glyphRuns()) {
        const qint32 face = indexOf(run.rawFont());
        const QList<quint32> indexes = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype glyph = 0; glyph < indexes.size(); ++glyph) {
            const Ink ink = inkOf(face, indexes[glyph]);
            glyphs.push_back({positions[glyph].x(), ink.any, face, ink});
        }
    }
    std::sort(glyphs.begin(), glyphs.end(), [](const Glyph &one, const Glyph &other) {
        return std::tie(one.x, one.hasInk, one.face) < std::tie(other.x, other.hasInk, other.face);
    });
    // Characters that share a glyph, take several or take none: each glyph goes to the character
    // it stands in.
    std::vector<qreal> starts;
    if (glyphs.size() != size_t(std::distance(first, last)))
        appendCharacterStarts(starts, text, line, 0);
    for (size_t glyph = 0; glyph < glyphs.size(); ++glyph) {
        size_t character = glyph;
        if (!starts.empty()) {
            const auto past = std::upper_bound(starts.cbegin(), starts.cend(), glyphs[glyph].x);
            character = size_t(std::distance(starts.cbegin(), past) - 1);
        }
        Measures &measured = *first[qsizetype(character)];
        measured.face = glyphs[glyph].face;
        measured.inkTop = glyphs[glyph].ink.top;
        measured.inkBottom = glyphs[glyph].ink.bottom;
    }
}

CharacterWidths::Ink CharacterWidths::inkOf(qint32 face, quint32 glyph)
{
    QHash<quint32, Ink> &inks = faces[size_t(face)].inks;
    const auto found = inks.constFind(glyph);
    if (found != inks.cend())
        return *found;
    const QRectF box = faces[size_t(face)].font.boundingRect(glyph);
    return *inks.insert(glyph,
                        {qint32(inLayoutUnits(box.top())), qint32(inLayoutUnits(box.bottom())),
                         !box.isEmpty()});
}

qint32 CharacterWidths::indexOf(const QRawFont &font)
{
    for (size_t index = 0; index < faces.size(); ++index) {
        if (faces[index].font == font)
            return qint32(index);
    }
    const qint64 ascent = inLayoutUnits(font.ascent());
    faces.push_back({font, ascent, ascent + inLayoutUnits(font.descent()), {}});
    return qint32(faces.size() - 1);
}

namespace {

struct Box
{
    qint64 top = 0; // in 1/64 pixel, negative above the baseline
    qint64 height = 0;
};

// As Qt's QFontEngineMulti::boundingBox() adds the box of the glyphs of one face to that of those
// before: the bottom so far counted from the new top.
Box joined(Box sofar, Box next)
{
    const qint64 top = std::min(sofar.top, next.top);
    return {top, std::max(sofar.height + top, next.height + next.top) - top};
}

} // namespace

// In one pass over the text, as a text of megabytes asks: the width of the whole text, the
// checkpoints, and its height as QFontMetrics::boundingRect() measures it. Qt shapes the text in
// runs (a run ends where the script changes, a tab stands alone, and a run is cut every so many
// characters) and takes the highest of their heights. A run's box joins those of its stretches of
// one face, each from its highest ink or the face's ascent, whichever is higher, and as high as
// the face or as the ink reaches below that, whichever is more.
void CharacterWidths::measureLine(const QString &text)
{
    constexpr qsizetype checkpointSpacing = 1024;
    everySoMany.clear();
    constexpr qsizetype longestRun = 4096; // Qt's MaxItemLength
    qint64 highest = 0;
    qsizetype runStart = 0;
    Box run;
    qint32 face = -1;
    qint64 faceTop = 0;
    qint64 inkBottom = 0;
    const auto endFace = [&] {
        if (face >= 0) {
            const Face &f = faces[size_t(face)];
            run = joined(run, {faceTop, std::max(f.height, inkBottom - faceTop)});
        }
        face = -1;
    };
    Position position = start();
    int units = 1;
    for (; position.index < text.size(); position.index += units) {
        const char32_t character = codePointAt(text, position.index, units);
        const QChar::Script script = runScriptWith(position.script, character);
        if (position.index % checkpointSpacing == 0)
            everySoMany.push_back(position);
        const bool tab = character == u'\t';
        if (tab || script != position.script || position.index - runStart >= longestRun
            || (position.index > 0 && text[position.index - 1] == u'\t')) {
            endFace();
            highest = std::max(highest, run.height);
            runStart = position.index;
            run = Box();
        }
        position.script = script;
        if (tab) {
            position.x = (position.x / tabStop + 1) * tabStop;
            continue;
        }
        const Measures &measured = measuresOf(script, character);
        position.x += measured.advance;
        if (measured.face != face) {
            endFace();
            face = measured.face;
            if (face < 0)
                continue;
            faceTop = -faces[size_t(face)].ascent;
            inkBottom = 0;
        }
        faceTop = std::min<qint64>(faceTop, measured.inkTop);
        inkBottom = std::max<qint64>(inkBottom, measured.inkBottom);
    }
    endFace();
    highest = std::max(highest, run.height);
    runsHeight = qRound(double(highest) / 64);
    endPosition = position;
}

const CharacterWidths::Measures &CharacterWidths::measuresOf(QChar::Script script,
                                                             char32_t character) const
{
    if (character < 0x10000)
        return basicMeasures[script][character];
    static const Measures none;
    const auto found = supplementaryMeasures.constFind(quint64(script) << 32 | character);
    return found == supplementaryMeasures.cend() ? none : *found;
}

CharacterWidths::Position CharacterWidths::after(const QString &text, Position position) const
{
    int units = 1;
    const char32_t character = codePointAt(text, position.index, units);
    const QChar::Script script = runScriptWith(position.script, character);
    if (character == u'\t')
        return {position.index + 1, (position.x / tabStop + 1) * tabStop, script};
    return {position.index + units, position.x + measuresOf(script, character).advance, script};
}

CharacterWidths::Position CharacterWidths::atOrBefore(const QString &text, qsizetype index) const
{
    const auto firstPast = std::upper_bound(
            everySoMany.cbegin(), everySoMany.cend(), index,
            [](qsizetype value, const Position &checkpoint) { return value < checkpoint.index; });
    Position position = firstPast == everySoMany.cbegin() ? start() : *std::prev(firstPast);
    while (position.index < text.size()) {
        const Position next = after(text, position);
        if (next.index > index)
            break;
        position = next;
    }
    return position;
}
