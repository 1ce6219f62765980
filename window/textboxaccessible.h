// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QAccessibleWidget>

class QLineEdit;

// What a screen reader gets of the program's text boxes, the send box and the receive box: what
// it gets of a QLineEdit holding the same text, but answered soundly wherever Qt's own interface
// is not. Qt 6.4's searches for ever for the word or sentence at some offsets, which hangs the
// program; it places characters on the screen without the line edit's scrolling; it works out
// distances between offsets in an int, and gives NUL, where D-Bus cuts a string, as it is.
//
// The receive box (a DisplayLineEdit) is read from its whole text, though only its end is drawn:
// characters are placed where the line edit that draws them shows them, those not drawn have no
// place, and the box cannot be edited, by hand or through assistive technology. The send box can.
class TextBoxAccessible : public QAccessibleWidget,
                          public QAccessibleTextInterface,
                          public QAccessibleEditableTextInterface
{
public:
    // From now on the box answers through this interface.
    static void serve(QLineEdit &box);

    explicit TextBoxAccessible(QLineEdit *box);

    void *interface_cast(QAccessible::InterfaceType type) override;
    QString text(QAccessible::Text kind) const override;
    void setText(QAccessible::Text kind, const QString &text) override;
    QAccessible::State state() const override;
    // The line edit that draws the receive box's text is part of the box, not a child of its own.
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

    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString &text) override;
    void replaceText(int startOffset, int endOffset, const QString &text) override;

private:
    QLineEdit *box() const;
    bool isEditable() const;
    // The line edit that shows the box's text on the screen, and where in the box's text what it
    // shows starts: the box itself from 0, or the receive box's drawn part.
    QLineEdit &drawing() const;
    int drawnStart() const;
    // An offset of a screen reader's within the text, for Qt's -1 (the end) and -2 (the cursor).
    int offsetInText(int offset) const;
};
