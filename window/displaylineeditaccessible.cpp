// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#include "displaylineeditaccessible.h"

#include "displaylineedit.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

QAccessibleInterface *accessibleFor(const QString &, QObject *object)
{
    if (auto *box = dynamic_cast<DisplayLineEdit *>(object))
        return new DisplayLineEditAccessible(box);
    return nullptr;
}

// Offsets that stand for the cursor's place and for the end of the text.
constexpr int atCursor = -2;
constexpr int atEnd = -1;

} // namespace

void DisplayLineEditAccessible::install()
{
    static const bool installed = (QAccessible::installFactory(accessibleFor), true);
    Q_UNUSED(installed);
}

DisplayLineEditAccessible::DisplayLineEditAccessible(DisplayLineEdit *box)
    : QAccessibleWidget(box, QAccessible::EditableText)
{
}

void *DisplayLineEditAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString DisplayLineEditAccessible::text(QAccessible::Text kind) const
{
    QString text = kind == QAccessible::Value ? box()->text() : QString();
    if (text.isEmpty())
        text = QAccessibleWidget::text(kind);
    if (text.isEmpty() && kind == QAccessible::Description)
        text = box()->placeholderText();
    return text;
}

QAccessible::State DisplayLineEditAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.editable = true;
    state.readOnly = box()->isReadOnly();
    state.selectableText = true;
    return state;
}

int DisplayLineEditAccessible::childCount() const
{
    return 0;
}

QAccessibleInterface *DisplayLineEditAccessible::child(int) const
{
    return nullptr;
}

int DisplayLineEditAccessible::indexOfChild(const QAccessibleInterface *) const
{
    return -1;
}

// Offsets are kept to the text before anything is worked out from them: a screen reader can give
// any two ints, and the distance between two of them can be more than an int holds.
QString DisplayLineEditAccessible::text(int startOffset, int endOffset) const
{
    const QString text = box()->text();
    const qsizetype start = std::clamp<qsizetype>(startOffset, 0, text.size());
    const qsizetype end = std::clamp<qsizetype>(endOffset, 0, text.size());
    return start < end ? text.mid(start, end - start) : QString();
}

int DisplayLineEditAccessible::characterCount() const
{
    return int(box()->text().size());
}

int DisplayLineEditAccessible::cursorPosition() const
{
    return box()->cursorPosition();
}

void DisplayLineEditAccessible::setCursorPosition(int position)
{
    box()->setCursorPosition(position);
}

QString DisplayLineEditAccessible::textBeforeOffset(int offset,
                                                    QAccessible::TextBoundaryType boundaryType,
                                                    int *startOffset, int *endOffset) const
{
    return QAccessibleTextInterface::textBeforeOffset(
            offset == atCursor ? cursorPosition() : offset, boundaryType, startOffset, endOffset);
}

QString DisplayLineEditAccessible::textAfterOffset(int offset,
                                                   QAccessible::TextBoundaryType boundaryType,
                                                   int *startOffset, int *endOffset) const
{
    return QAccessibleTextInterface::textAfterOffset(offset == atCursor ? cursorPosition() : offset,
                                                     boundaryType, startOffset, endOffset);
}

// Qt 6.4's own search for the word or sentence at an offset runs for ever where it starts at the
// end of one, or at the start of the text outside one (every text received here starts with "&h"),
// and so would hang the program when a screen reader asks for the word at the cursor. The same
// search, with an end to it, answers for words and sentences; the rest is Qt's.
QString DisplayLineEditAccessible::textAtOffset(int offset,
                                                QAccessible::TextBoundaryType boundaryType,
                                                int *startOffset, int *endOffset) const
{
    const QString text = box()->text();
    const int length = int(text.size());
    if (offset == atCursor)
        offset = cursorPosition();
    if (offset == atEnd)
        offset = length;
    QTextBoundaryFinder::BoundaryType finderType;
    switch (boundaryType) {
    case QAccessible::WordBoundary:
        finderType = QTextBoundaryFinder::Word;
        break;
    case QAccessible::SentenceBoundary:
        finderType = QTextBoundaryFinder::Sentence;
        break;
    default:
        return QAccessibleTextInterface::textAtOffset(offset, boundaryType, startOffset, endOffset);
    }
    *startOffset = *endOffset = -1;
    if (text.isEmpty() || offset < 0 || offset > length)
        return QString();

    constexpr auto itemEdge = QTextBoundaryFinder::StartOfItem | QTextBoundaryFinder::EndOfItem;
    QTextBoundaryFinder finder(finderType, text);
    finder.setPosition(offset);
    while (!(finder.boundaryReasons() & itemEdge) && finder.toPreviousBoundary() > 0) { }
    *startOffset = std::max(0, int(finder.position()));
    *endOffset = *startOffset;
    finder.setPosition(*startOffset);
    while (*endOffset < length) {
        *endOffset = int(finder.toNextBoundary());
        if (*endOffset < 0)
            *endOffset = length;
        else if (finder.boundaryReasons() & itemEdge)
            break;
    }
    return text.mid(*startOffset, *endOffset - *startOffset);
}

QRect DisplayLineEditAccessible::characterRect(int offset) const
{
    const qsizetype drawnStart = box()->drawnStart();
    QAccessibleTextInterface *drawn = drawnPartText();
    if (offset < drawnStart || !drawn)
        return QRect();
    return drawn->characterRect(int(offset - drawnStart));
}

int DisplayLineEditAccessible::offsetAtPoint(const QPoint &point) const
{
    QAccessibleTextInterface *drawn = drawnPartText();
    if (!drawn)
        return -1;
    const int offset = drawn->offsetAtPoint(point);
    return offset < 0 ? offset : int(box()->drawnStart() + offset);
}

void DisplayLineEditAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    box()->setCursorPosition(endIndex);
    box()->setCursorPosition(startIndex);
}

QString DisplayLineEditAccessible::attributes(int offset, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = offset;
    return QString();
}

int DisplayLineEditAccessible::selectionCount() const
{
    return box()->hasSelectedText() ? 1 : 0;
}

void DisplayLineEditAccessible::selection(int selectionIndex, int *startOffset,
                                          int *endOffset) const
{
    *startOffset = *endOffset = 0;
    if (selectionIndex != 0)
        return;
    *startOffset = box()->selectionStart();
    *endOffset = *startOffset + box()->selectionLength();
}

void DisplayLineEditAccessible::addSelection(int startOffset, int endOffset)
{
    setSelection(0, startOffset, endOffset);
}

void DisplayLineEditAccessible::removeSelection(int selectionIndex)
{
    if (selectionIndex == 0)
        box()->deselect();
}

void DisplayLineEditAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex != 0)
        return;
    const int length = characterCount();
    const int start = std::clamp(startOffset, 0, length);
    const int end = std::clamp(endOffset, 0, length);
    box()->setSelection(start, end - start);
}

DisplayLineEdit *DisplayLineEditAccessible::box() const
{
    return static_cast<DisplayLineEdit *>(widget());
}

QAccessibleTextInterface *DisplayLineEditAccessible::drawnPartText() const
{
    QAccessibleInterface *drawn = QAccessible::queryAccessibleInterface(&box()->drawnPart());
    return drawn ? drawn->textInterface() : nullptr;
}
