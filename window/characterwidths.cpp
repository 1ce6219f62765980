// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#include "characterwidths.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QTextLayout>

#include <algorithm>

namespace {

// Laid out together, so that one layout serves many characters; small enough that finding each
// character's place in it stays cheap.
constexpr qsizetype charactersPerLayout = 256;

qint64 inLayoutUnits(qreal pixels)
{
    return qRound64(pixels * 64);
}

char32_t codePointAt(const QString &text, qsizetype index, int &units)
{
    const QChar first = text[index];
    if (first.isHighSurrogate() && index + 1 < text.size() && text[index + 1].isLowSurrogate()) {
        units = 2;
        return QChar::surrogateToUcs4(first, text[index + 1]);
    }
    units = 1;
    return first.unicode();
}

// QChar::script() of every character of the Basic Multilingual Plane, looked up once: a text of
// megabytes asks for it twice per character.
QChar::Script scriptOf(char32_t character)
{
    static const std::vector<quint8> basic = [] {
        std::vector<quint8> scripts(0x10000);
        for (char32_t c = 0; c < 0x10000; ++c)
            scripts[c] = quint8(QChar::script(c));
        return scripts;
    }();
    return character < 0x10000 ? QChar::Script(basic[character]) : QChar::script(character);
}

// The script of the run a character is in, given that of the run before it, as Qt's itemizer
// splits a text: a character of no script of its own (Common, Inherited, Unknown), and a
// combining mark, stay in the run before them.
QChar::Script runScriptWith(QChar::Script run, char32_t character)
{
    const QChar::Script own = scriptOf(character);
    if (own <= QChar::Script_Common || own == run || QChar::isMark(character))
        return run;
    return own;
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

void layOutAsLineEdit(QTextLayout &layout, const QString &text, const QFont &font,
                      Qt::LayoutDirection direction)
{
    QString shown = text;
    std::transform(shown.cbegin(), shown.cend(), shown.begin(), shownAs);
    layout.setText(shown);
    layout.setFont(font);
    QTextOption option;
    option.setTextDirection(direction);
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    layout.setTextOption(option);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
}

void CharacterWidths::measure(const QString &text, const QFont &font, Qt::LayoutDirection direction)
{
    basicAdvances.assign(QChar::ScriptCount, {});
    supplementaryAdvances.clear();
    tabStop = inLayoutUnits(QFontMetricsF(font).horizontalAdvance(QStringLiteral("\t")));
    firstScript = firstScriptOf(text);

    // Each distinct character once per script, in the order the text first has it: the face it
    // comes from can depend on the faces loaded for the characters before it.
    std::vector<QString> distinct(QChar::ScriptCount);
    // For each script, a character of it, so that characters of no script laid out after it are
    // in a run of that script, as they are in the text.
    std::vector<QString> leaders(QChar::ScriptCount);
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
            std::vector<qint32> &advances = basicAdvances[position.script];
            if (advances.empty())
                advances.assign(0x10000, -1);
            seen = advances[character] >= 0;
            advances[character] = 0;
        } else {
            const quint64 key = quint64(position.script) << 32 | character;
            seen = supplementaryAdvances.contains(key);
            supplementaryAdvances.insert(key, 0);
        }
        if (!seen)
            distinct[position.script] += text.mid(position.index, units);
        if (scriptOf(character) == position.script && leaders[position.script].isEmpty())
            leaders[position.script] = text.mid(position.index, units);
    }

    lineAscent = 0;
    inkTop = 0;
    inkBottom = 0;
    // A text of tabs only, or of nothing, takes its line's height from the font itself.
    if (hasTab || text.isEmpty()) {
        QTextLayout fontAlone;
        layOutAsLineEdit(fontAlone, QString(), font, direction);
        lineAscent = inLayoutUnits(fontAlone.lineAt(0).ascent());
    }
    for (int script = 0; script < QChar::ScriptCount; ++script) {
        if (!distinct[script].isEmpty())
            measureEach(leaders[script], distinct[script], QChar::Script(script), font, direction);
    }
}

void CharacterWidths::measureEach(const QString &leader, const QString &characters,
                                  QChar::Script script, const QFont &font,
                                  Qt::LayoutDirection direction)
{
    const QFontMetrics metrics(font);
    qsizetype from = 0;
    while (from < characters.size()) {
        qsizetype to = std::min(from + charactersPerLayout, characters.size());
        if (to < characters.size() && characters[to].isLowSurrogate())
            ++to;
        const QString part = leader + characters.mid(from, to - from);
        QTextLayout layout;
        layOutAsLineEdit(layout, part, font, direction);
        const QTextLine line = layout.lineAt(0);
        lineAscent = std::max(lineAscent, inLayoutUnits(line.ascent()));
        // QLineEdit measures the ink of the text as it holds it, not as it draws it.
        const QRect ink = metrics.boundingRect(part);
        if (ink.height() > 0) {
            inkTop = std::min(inkTop, ink.top());
            inkBottom = std::max(inkBottom, ink.top() + ink.height());
        }

        int units = 1;
        qint64 x = inLayoutUnits(line.cursorToX(int(leader.size())));
        for (qsizetype index = leader.size(); index < part.size(); index += units) {
            const char32_t character = codePointAt(part, index, units);
            const qint64 next = inLayoutUnits(line.cursorToX(int(index + units)));
            if (units == 1)
                basicAdvances[script][character] = qint32(next - x);
            else
                supplementaryAdvances.insert(quint64(script) << 32 | character, qint32(next - x));
            x = next;
        }
        from = to;
    }
}

qint32 CharacterWidths::advanceOf(QChar::Script script, char32_t character) const
{
    if (character < 0x10000)
        return basicAdvances[script][character];
    return supplementaryAdvances.value(quint64(script) << 32 | character);
}

CharacterWidths::Position CharacterWidths::after(const QString &text, Position position) const
{
    int units = 1;
    const char32_t character = codePointAt(text, position.index, units);
    const QChar::Script script = runScriptWith(position.script, character);
    if (character == u'\t')
        return {position.index + 1, (position.x / tabStop + 1) * tabStop, script};
    return {position.index + units, position.x + advanceOf(script, character), script};
}
