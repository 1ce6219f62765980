// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#include "textboundaries.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <optional>

namespace textboundaries {

namespace {

using Position = qsizetype;

// Qt's text interface takes as a piece's edges the boundaries where a character, word or sentence
// starts or ends; between words, a run of spaces or punctuation is a piece of its own.
constexpr QTextBoundaryFinder::BoundaryReasons itemEdge =
        QTextBoundaryFinder::StartOfItem | QTextBoundaryFinder::EndOfItem;

// How much text either side of a boundary decides it, as far as this search relies on: the rules
// of Unicode's text segmentation look a few characters around, but a sentence's end can depend
// on the spaces and digits after it. A boundary found nearer than this to where the searched part
// was cut from the text is not taken before the part has been widened.
constexpr Position context = 128;
// The part first searched, either side of the offset.
constexpr Position firstReach = 512;

// The edges of the pieces of one kind, found in a part of the text around the offset that is
// widened, to twice as far either side, while the answer may lie beyond it. A finder over the
// whole text would classify every character of it for each question: tens of milliseconds on the
// megabytes a receive can bring.
class Edges
{
public:
    Edges(QStringView text, QTextBoundaryFinder::BoundaryType type, Position offset)
        : text(text), type(type)
    {
        look(offset - firstReach, offset + firstReach);
    }

    // The last edge after `after` and at or before `upTo`.
    std::optional<Position> lastIn(Position after, Position upTo)
    {
        for (;; widen()) {
            if (upTo > trustedEnd())
                continue;
            finder.setPosition(upTo - from);
            for (Position at = upTo;; at = from + finder.toPreviousBoundary()) {
                if (at <= after && after >= trustedStart())
                    return std::nullopt;
                if (at < trustedStart())
                    break;
                if (finder.isAtBoundary() && (finder.boundaryReasons() & itemEdge))
                    return at;
            }
        }
    }

    // The first edge after `after` and before `before`.
    std::optional<Position> firstIn(Position after, Position before)
    {
        for (;; widen()) {
            if (after < trustedStart())
                continue;
            finder.setPosition(after - from);
            for (;;) {
                const Position next = finder.toNextBoundary();
                const Position at = next < 0 ? to : from + next;
                if (at >= before && before <= trustedEnd())
                    return std::nullopt;
                if (at >= before || at > trustedEnd())
                    break;
                if (finder.boundaryReasons() & itemEdge)
                    return at;
            }
        }
    }

private:
    // Twice as much of the text either side, as far as it goes.
    void widen()
    {
        const Position reach = std::max(to - from, firstReach);
        look(from - reach, to + reach);
    }

    void look(Position start, Position end)
    {
        from = std::max<Position>(0, start);
        to = std::min(text.size(), end);
        finder = QTextBoundaryFinder(type, text.data() + from, to - from);
    }

    // Where the boundaries found are the text's own, not those of where the part was cut.
    Position trustedStart() const { return from == 0 ? 0 : from + context; }
    Position trustedEnd() const { return to == text.size() ? to : to - context; }

    QStringView text;
    QTextBoundaryFinder::BoundaryType type;
    Position from = 0;
    Position to = 0;
    QTextBoundaryFinder finder;
};

// As Qt has it: before the first character or after the last there is no piece. Where Qt's does
// not answer soundly: the piece at the end of a text where a word or sentence ends there is the
// empty one at the end, and a text that starts outside a word has its first piece from the start
// (Qt's searches for ever for both); what comes before a place with nothing before it starts at
// the start, not at -1.
Piece findItem(QStringView text, Position offset, QTextBoundaryFinder::BoundaryType type,
               Around around)
{
    const Position length = text.size();
    Edges edges(text, type, offset);
    Position start = 0;
    switch (around) {
    case Around::Before: {
        if (offset == 0)
            return {};
        const Position end = edges.lastIn(0, offset).value_or(0);
        start = end == 0 ? 0 : edges.lastIn(0, end - 1).value_or(0);
        return {int(start), int(end)};
    }
    case Around::At:
        if (type == QTextBoundaryFinder::Grapheme && offset == length)
            return {};
        start = edges.lastIn(0, offset).value_or(0);
        break;
    case Around::After:
        if (offset == length)
            return {};
        if (const std::optional<Position> next = edges.firstIn(offset, length))
            start = *next;
        else
            return {};
        break;
    }
    const Position end = start == length ? length : edges.firstIn(start, length).value_or(length);
    return {int(start), int(end)};
}

// A line runs to its line feed, which it holds; with none, to the end of the text.
Piece lineAt(QStringView text, Position offset)
{
    const Position length = text.size();
    const Position start = offset == 0 ? 0 : text.lastIndexOf(u'\n', offset - 1) + 1;
    const Position feed = text.indexOf(u'\n', std::min(offset, length - 1));
    return {int(start), int(feed < 0 ? length : feed + 1)};
}

Piece findLine(QStringView text, Position offset, Around around)
{
    switch (around) {
    case Around::Before: {
        const Position feed = offset == 0 ? -1 : text.lastIndexOf(u'\n', offset - 1);
        return feed < 0 ? Piece() : lineAt(text, feed);
    }
    case Around::At:
        return lineAt(text, offset);
    case Around::After: {
        const Position feed = offset == text.size() ? -1 : text.indexOf(u'\n', offset);
        return feed < 0 ? Piece() : lineAt(text, feed + 1);
    }
    }
    return {};
}

} // namespace

Piece find(QStringView text, int offset, QAccessible::TextBoundaryType type, Around around)
{
    if (text.isEmpty() || offset < 0 || offset > text.size())
        return {};
    switch (type) {
    case QAccessible::CharBoundary:
        return findItem(text, offset, QTextBoundaryFinder::Grapheme, around);
    case QAccessible::WordBoundary:
        return findItem(text, offset, QTextBoundaryFinder::Word, around);
    case QAccessible::SentenceBoundary:
        return findItem(text, offset, QTextBoundaryFinder::Sentence, around);
    case QAccessible::LineBoundary:
    case QAccessible::ParagraphBoundary:
        return findLine(text, offset, around);
    case QAccessible::NoBoundary:
        return around == Around::At ? Piece{0, int(text.size())} : Piece();
    }
    return {};
}

} // namespace textboundaries
