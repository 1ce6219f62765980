// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QAccessibleWidget>

class DisplayLineEdit;

// What a screen reader gets of a DisplayLineEdit: what it gets of a QLineEdit showing the same
// text, read from the whole text. The box keeps its text out of QLineEdit's sight (no echo), so
// the interface QLineEdit would give it reads nothing. Where characters are on the screen is asked
// of the line edit that draws them; those not drawn have no place. The box cannot be edited, by
// hand or through assistive technology.
class DisplayLineEditAccessible : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    // Makes every DisplayLineEdit answer through this interface; once is enough.
    static void install();

    explicit DisplayLineEditAccessible(DisplayLineEdit *box);

    void *interface_cast(QAccessible::InterfaceType type) override;
    QString text(QAccessible::Text kind) const override;
    QAccessible::State state() const override;
    // The line edit that draws the box's text is part of the box, not a child of its own.
    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;

    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                             int *startOffset, int *endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                            int *startOffset, int *endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                         int *endOffset) const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint &point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int *startOffset, int *endOffset) const override;

    int selectionCount() const override;
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;

private:
    DisplayLineEdit *box() const;
    // The drawn part's own text interface, as QLineEdit gives it.
    QAccessibleTextInterface *drawnPartText() const;
};
