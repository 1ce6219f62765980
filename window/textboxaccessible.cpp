// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#include "textboxaccessible.h"

#include "displaylineedit.h"
#include "textboundaries.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QTextLayout>
#include <QValidator>

#include <algorithm>

namespace {

constexpr char servedProperty[] = "textBoxAccessible";

QAccessibleInterface *accessibleFor(const QString &, QObject *object)
{
    auto *box = qobject_cast<QLineEdit *>(object);
    if (box && box->property(servedProperty).toBool())
        return new TextBoxAccessible(box);
    return nullptr;
}

// Offsets that stand for the cursor's place and for the end of the text.
constexpr int atCursor = -2;
constexpr int atEnd = -1;

// D-Bus ends a string at a NUL, and a screen reader on Linux would get nothing of the text after
// one: it gets the space a line edit draws for it instead, which keeps every offset.
QString forScreenReaders(QString text)
{
    return text.replace(QChar(0), u' ');
}

QString pieceOf(const QString &text, int offset, QAccessible::TextBoundaryType boundaryType,
                textboundaries::Around around, int *startOffset, int *endOffset)
{
    const textboundaries::Piece piece = textboundaries::find(text, offset, boundaryType, around);
    *startOffset = piece.start;
    *endOffset = piece.end;
    return piece.start < 0 ? QString()
                           : forScreenReaders(text.mid(piece.start, piece.end - piece.start));
}

// Of a longer text only the characters this near the cursor are laid out to be placed: a box
// shows a few dozen at most, and QLineEdit keeps its cursor in view.
constexpr qsizetype placedAroundCursor = 512;

// The line as QLineEdit lays out what it shows.
QTextLine layOut(QTextLayout &layout, const QLineEdit &line)
{
    QTextOption option = layout.textOption();
    option.setTextDirection(line.layoutDirection());
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    layout.setTextOption(option);
    layout.beginLayout();
    const QTextLine laidOut = layout.createLine();
    layout.endLayout();
    return laidOut;
}

} // namespace

// Qt makes a line edit's own interface as soon as its text or its length limit is set, which
// the window's description does before the window could serve its box: that one goes, and the next
// question gets this one.
void TextBoxAccessible::serve(QLineEdit &box)
{
    static const bool installed = (QAccessible::installFactory(accessibleFor), true);
    Q_UNUSED(installed);
    box.setProperty(servedProperty, true);
    QAccessibleInterface *made = QAccessible::queryAccessibleInterface(&box);
    if (made && !dynamic_cast<TextBoxAccessible *>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

TextBoxAccessible::TextBoxAccessible(QLineEdit *box)
    : QAccessibleWidget(box, QAccessible::EditableText)
{
    addControllingSignal(QStringLiteral("textChanged(QString)"));
    addControllingSignal(QStringLiteral("returnPressed()"));
}

void *TextBoxAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    if (type == QAccessible::EditableTextInterface && isEditable())
        return static_cast<QAccessibleEditableTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString TextBoxAccessible::text(QAccessible::Text kind) const
{
    QString text = kind == QAccessible::Value ? forScreenReaders(box()->text()) : QString();
    if (text.isEmpty())
        text = QAccessibleWidget::text(kind);
    if (text.isEmpty() && kind == QAccessible::Description)
        text = box()->placeholderText();
    return text;
}

void TextBoxAccessible::setText(QAccessible::Text kind, const QString &text)
{
    if (kind != QAccessible::Value) {
        QAccessibleWidget::setText(kind, text);
        return;
    }
    if (!isEditable())
        return;
    QString newText = text;
    int position = 0;
    if (const QValidator *validator = box()->validator();
        validator && validator->validate(newText, position) != QValidator::Acceptable)
        return;
    box()->setText(newText);
}

QAccessible::State TextBoxAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = box()->isReadOnly();
    state.editable = !state.readOnly;
    state.selectableText = true;
    return state;
}

int TextBoxAccessible::childCount() const
{
    return 0;
}

QAccessibleInterface *TextBoxAccessible::child(int) const
{
    return nullptr;
}

int TextBoxAccessible::indexOfChild(const QAccessibleInterface *) const
{
    return -1;
}

// Offsets are kept to the text before anything is worked out from them: a screen reader can give
// any two ints, and the distance between two of them can be more than an int holds.
QString TextBoxAccessible::text(int startOffset, int endOffset) const
{
    const QString text = box()->text();
    const qsizetype start = std::clamp<qsizetype>(startOffset, 0, text.size());
    const qsizetype end = std::clamp<qsizetype>(endOffset, 0, text.size());
    return start < end ? forScreenReaders(text.mid(start, end - start)) : QString();
}

int TextBoxAccessible::characterCount() const
{
    return int(box()->text().size());
}

int TextBoxAccessible::cursorPosition() const
{
    return box()->cursorPosition();
}

void TextBoxAccessible::setCursorPosition(int position)
{
    box()->setCursorPosition(position);
}

QString TextBoxAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                            int *startOffset, int *endOffset) const
{
    return pieceOf(box()->text(), offsetInText(offset), boundaryType,
                   textboundaries::Around::Before, startOffset, endOffset);
}

QString TextBoxAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                           int *startOffset, int *endOffset) const
{
    return pieceOf(box()->text(), offsetInText(offset), boundaryType, textboundaries::Around::After,
                   startOffset, endOffset);
}

QString TextBoxAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                        int *startOffset, int *endOffset) const
{
    return pieceOf(box()->text(), offsetInText(offset), boundaryType, textboundaries::Around::At,
                   startOffset, endOffset);
}

// Where the line edit that shows the text draws a character: as far from where it draws its
// cursor (the middle of the cursor's rectangle, which counts the line edit's scrolling and
// alignment) as the character is from the cursor in the line the line edit lays out. Only what
// shows inside the line edit has a place.
QRect TextBoxAccessible::characterRect(int offset) const
{
    if (!box()->isVisible())
        return QRect();
    QLineEdit &line = drawing();
    const QString shown = line.displayText();
    const qsizetype at = qsizetype(offset) - drawnStart();
    const qsizetype cursor = line.cursorPosition();
    qsizetype from = 0;
    qsizetype to = shown.size();
    if (shown.size() > 2 * placedAroundCursor) {
        from = std::max<qsizetype>(0, cursor - placedAroundCursor);
        to = std::min(shown.size(), cursor + placedAroundCursor);
    }
    if (at < from || at >= to)
        return QRect();

    QTextLayout layout(shown.mid(from, to - from), line.font());
    const QTextLine laidOut = layOut(layout, line);
    const QRectF cursorRect = line.inputMethodQuery(Qt::ImCursorRectangle).toRectF();
    const qreal shift = cursorRect.center().x() - laidOut.cursorToX(int(cursor - from));
    const int inLayout = int(at - from);
    const qreal edge = shift + laidOut.cursorToX(inLayout);
    const qreal otherEdge = shift + laidOut.cursorToX(layout.nextCursorPosition(inLayout));
    const int left = qRound(std::min(edge, otherEdge));
    const QRect placed =
            QRect(left, qRound(cursorRect.top()), qRound(std::max(edge, otherEdge)) - left,
                  QFontMetrics(line.font()).height())
            & line.rect();
    return placed.isEmpty() ? QRect() : placed.translated(line.mapToGlobal(QPoint()));
}

// A point outside the box is at no offset, however near a character of the text it may be.
int TextBoxAccessible::offsetAtPoint(const QPoint &point) const
{
    if (!box()->isVisible())
        return -1;
    QLineEdit &line = drawing();
    const QPoint inLine = line.mapFromGlobal(point);
    return line.rect().contains(inLine) ? drawnStart() + line.cursorPositionAt(inLine) : -1;
}

void TextBoxAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    box()->setCursorPosition(endIndex);
    box()->setCursorPosition(startIndex);
}

QString TextBoxAccessible::attributes(int offset, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = offset;
    return QString();
}

int TextBoxAccessible::selectionCount() const
{
    return box()->hasSelectedText() ? 1 : 0;
}

void TextBoxAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
    if (selectionIndex != 0)
        return;
    *startOffset = box()->selectionStart();
    *endOffset = *startOffset + box()->selectionLength();
}

void TextBoxAccessible::addSelection(int startOffset, int endOffset)
{
    setSelection(0, startOffset, endOffset);
}

void TextBoxAccessible::removeSelection(int selectionIndex)
{
    if (selectionIndex == 0)
        box()->deselect();
}

void TextBoxAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex != 0)
        return;
    const int length = characterCount();
    const int start = std::clamp(startOffset, 0, length);
    const int end = std::clamp(endOffset, 0, length);
    box()->setSelection(start, end - start);
}

void TextBoxAccessible::deleteText(int startOffset, int endOffset)
{
    replaceText(startOffset, endOffset, QString());
}

void TextBoxAccessible::insertText(int offset, const QString &text)
{
    replaceText(offset, offset, text);
}

// Qt's own would insert past the end as many spaces as the offset asks for.
void TextBoxAccessible::replaceText(int startOffset, int endOffset, const QString &text)
{
    if (!isEditable())
        return;
    QString edited = box()->text();
    const qsizetype start = std::clamp<qsizetype>(startOffset, 0, edited.size());
    const qsizetype end = std::clamp<qsizetype>(endOffset, start, edited.size());
    box()->setText(edited.replace(start, end - start, text));
}

QLineEdit *TextBoxAccessible::box() const
{
    return static_cast<QLineEdit *>(widget());
}

bool TextBoxAccessible::isEditable() const
{
    return !dynamic_cast<const DisplayLineEdit *>(box());
}

QLineEdit &TextBoxAccessible::drawing() const
{
    if (const auto *display = dynamic_cast<const DisplayLineEdit *>(box()))
        return display->scrolledDrawnPart();
    return *box();
}

int TextBoxAccessible::drawnStart() const
{
    if (const auto *display = dynamic_cast<const DisplayLineEdit *>(box()))
        return int(display->drawnStart());
    return 0;
}

int TextBoxAccessible::offsetInText(int offset) const
{
    if (offset == atCursor)
        return cursorPosition();
    if (offset == atEnd)
        return characterCount();
    return offset;
}
