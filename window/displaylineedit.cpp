// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#include "displaylineedit.h"

#include "legibletext.h"
#include "textboxaccessible.h"

#include <QEvent>
#include <QImage>
#include <QPainter>

#include <algorithm>

DisplayLineEdit::DisplayLineEdit(QWidget *parent) : QLineEdit(parent)
{
    TextBoxAccessible::serve(*this);
    // QLineEdit then lays out nothing, whatever the length of its text; the drawn part shows it.
    setEchoMode(QLineEdit::NoEcho);
    connect(this, &QLineEdit::textChanged, this, &DisplayLineEdit::drawNewText);
}

DisplayLineEdit::~DisplayLineEdit() = default;

void DisplayLineEdit::setText(const QString &text)
{
    QLineEdit::setText(QString(text).replace(QChar(0), u' '));
}

qsizetype DisplayLineEdit::drawnStart() const
{
    const QString shown = text();
    qsizetype start = std::max<qsizetype>(0, shown.size() - drawnLength);
    // Half a surrogate pair would draw as a character that was never received.
    if (start > 0 && shown.at(start).isLowSurrogate())
        ++start;
    return start;
}

// Made with its text, rather than given it later, so that it starts scrolled as a QLineEdit
// holding that text from the start does: QLineEdit scrolls a new text from where the last one left
// it. As a child of the box it takes the box's font, palette and enabled state as the box's other
// children would, and it is never shown: the box draws it. It is made whole, and as enabled as the
// box, before it becomes that child, so that no screen reader is told of a part it cannot see.
QLineEdit &DisplayLineEdit::drawnPart() const
{
    // Alignment, margins and frame are set without an event the box could take.
    if (drawn
        && (drawnIsStale || drawn->alignment() != alignment()
            || drawn->textMargins() != textMargins() || drawn->hasFrame() != hasFrame()))
        drawn.reset();
    if (!drawn) {
        drawnIsStale = false;
        drawnIsScrolled = false;
        drawn = std::make_unique<QLineEdit>(text().mid(drawnStart()));
        drawn->setAlignment(alignment());
        drawn->setTextMargins(textMargins());
        drawn->setFrame(hasFrame());
        drawn->setAttribute(Qt::WA_Disabled, !isEnabled());
        drawn->setPalette(withLegibleDisabledText(palette()));
        // A child takes its parent's style only through style sheets.
        if (testAttribute(Qt::WA_SetStyle))
            drawn->setStyle(style());
        drawn->setParent(const_cast<DisplayLineEdit *>(this));
        drawn->hide();
        drawn->setGeometry(rect());
    }
    return *drawn;
}

QLineEdit &DisplayLineEdit::scrolledDrawnPart() const
{
    QLineEdit &part = drawnPart();
    if (!drawnIsScrolled) {
        QImage scratch(part.size(), QImage::Format_ARGB32_Premultiplied);
        part.render(&scratch, QPoint(), QRegion(), {});
        drawnIsScrolled = true;
    }
    return part;
}

// Through the box's painter, Qt renders onto the device beneath it, the window's backing store,
// so the box's place in its window is given. Without the background, so that around a rounded
// frame the window shows through, as it does around a QLineEdit's.
void DisplayLineEdit::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    drawnPart().render(&painter, mapTo(window(), QPoint()), QRegion(), {});
    drawnIsScrolled = true;
}

void DisplayLineEdit::resizeEvent(QResizeEvent *event)
{
    QLineEdit::resizeEvent(event);
    forgetDrawnPart();
}

void DisplayLineEdit::changeEvent(QEvent *event)
{
    QLineEdit::changeEvent(event);
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::PaletteChange:
    case QEvent::EnabledChange:
    case QEvent::LayoutDirectionChange:
        forgetDrawnPart();
        break;
    default:
        break;
    }
}

// A QLineEdit with no echo repaints a new text of the same length only when its cursor moves, so
// the box asks to be drawn here. The part drawn for the old text goes now rather than in the next
// paint: a child that goes marks its place to be painted again, which from inside a paint would
// paint the box twice for every text.
void DisplayLineEdit::drawNewText()
{
    drawn.reset();
    update();
}

// Made again when next needed, not here: Qt may be going through the widgets, the drawn part among
// them, to tell each of the change.
void DisplayLineEdit::forgetDrawnPart()
{
    drawnIsStale = true;
    update();
}
