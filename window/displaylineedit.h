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
//
// A NUL given to it is held, and so read and told of, as the space QLineEdit draws for it: what a
// screen reader on Linux gets of the text goes through D-Bus, which ends a string at a NUL.
class DisplayLineEdit : public QLineEdit
{
public:
    // Several times what fits in view: the box is 113 pixels wide, and the narrowest character
    // code page 950 gives is 3.4 (QLineEdit shows control characters as spaces). Not more, since
    // the first layout of line noise loads a glyph for each distinct character: 1,024 of them
    // took 55 ms and 24 MiB of font pages here, 128 took 19 ms and 15 MiB.
    static constexpr qsizetype drawnLength = 128;

    explicit DisplayLineEdit(QWidget *parent = nullptr);
    ~DisplayLineEdit() override;

    // Hides QLineEdit's: the text as the box holds it, every NUL a space.
    void setText(const QString &text);

    // Where in text() the drawn part starts.
    qsizetype drawnStart() const;
    // The line edit that draws the end of the text, as it is drawn now.
    QLineEdit &drawnPart() const;
    // The same, scrolled as it shows in the box: a line edit works out how far it scrolls as it
    // paints, so one made since the box last painted is painted once off the screen.
    QLineEdit &scrolledDrawnPart() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void drawNewText();
    void forgetDrawnPart();

    mutable std::unique_ptr<QLineEdit> drawn;
    mutable bool drawnIsStale = false;
    mutable bool drawnIsScrolled = false;
};
