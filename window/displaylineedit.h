// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QLineEdit>

#include <memory>

// A line edit that only shows text, and of a long text only its end: it holds the whole text, as
// text(), the text property, textChanged and a screen reader give it, and draws the last
// `drawnLength` characters exactly as a QLineEdit holding just those draws them. A QLineEdit lays
// out its whole text on every setText() and again on every paint, which for megabytes of received
// text freezes the window and takes hundreds of megabytes; a box this wide shows a few dozen
// characters at most.
//
// The drawing is QLineEdit's own: a hidden QLineEdit holding the end of the text, made afresh for
// each text and look, so that nothing shown before changes what is shown now. The box itself lays
// out nothing (no echo). It has no Q_OBJECT of its own, so it presents itself as the QLineEdit it
// stands in for. It is meant for a box the user cannot edit, its cursor at the end: disabled or
// read-only, and given its text by setText().
class DisplayLineEdit : public QLineEdit
{
public:
    // Far more than fit in view, in any font and at any width the box may have.
    static constexpr qsizetype drawnLength = 1024;

    explicit DisplayLineEdit(QWidget *parent = nullptr);
    ~DisplayLineEdit() override;

    // Where in text() the drawn part starts.
    qsizetype drawnStart() const;
    // The line edit that draws the end of the text, as it is drawn now.
    QLineEdit &drawnPart() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void forgetDrawnPart();

    mutable std::unique_ptr<QLineEdit> drawn;
    mutable bool drawnIsStale = false;
};
