// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#include "displaylineedit.h"

#include <QAccessibleWidget>
#include <QEvent>
#include <QPainter>
#include <QStyleOptionFrame>
#include <QTextLayout>

#include <algorithm>

namespace {

// QLineEdit's own margins around its line of text, inside the style's contents rectangle.
constexpr int horizontalMargin = 2;
constexpr int verticalMargin = 1;

// A character's ink can reach past its neighbours' advances; this much before the left edge is
// laid out and drawn too, in multiples of the line's height.
constexpr int inkReach = 2;

qint64 inLayoutUnits(qreal pixels)
{
    return qRound64(pixels * 64);
}

// With its text out of QLineEdit's sight (no echo), the accessible interface QLineEdit would get
// reads nothing; this one reads the whole text, as a screen reader reads a QLineEdit's.
class DisplayLineEditAccessible : public QAccessibleWidget
{
public:
    explicit DisplayLineEditAccessible(QLineEdit *box)
        : QAccessibleWidget(box, QAccessible::EditableText)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return static_cast<QLineEdit *>(widget())->text();
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = true;
        state.selectableText = true;
        return state;
    }
};

QAccessibleInterface *accessibleFor(const QString &, QObject *object)
{
    if (auto *box = dynamic_cast<DisplayLineEdit *>(object))
        return new DisplayLineEditAccessible(box);
    return nullptr;
}

} // namespace

DisplayLineEdit::DisplayLineEdit(QWidget *parent) : QLineEdit(parent)
{
    static const bool accessibleInstalled = (QAccessible::installFactory(accessibleFor), true);
    Q_UNUSED(accessibleInstalled);
    // QLineEdit then lays out nothing, whatever the length of its text; this class draws it.
    setEchoMode(QLineEdit::NoEcho);
    // Measured when QLineEdit would lay the text out: the faces loaded by then decide the widths.
    connect(this, &QLineEdit::textChanged, this, &DisplayLineEdit::measureText);
    measureText();
}

void DisplayLineEdit::changeEvent(QEvent *event)
{
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        measureText();
}

// The same steps as QLineEdit::paintEvent for a line edit without selection, cursor or
// placeholder, with only the end of the text laid out.
void DisplayLineEdit::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this)
                                   .marginsRemoved(textMargins());
    painter.setClipRect(contents);

    const Qt::Alignment alignment = QStyle::visualAlignment(layoutDirection(), this->alignment());
    const QRect line = lineIn(contents, alignment);
    scrollAsQLineEdit(line.width(), alignment);
    drawPartInView(painter, line, contents);
}

// Sums the advances of the whole text as one line of QLineEdit's lays it out, and finds how far
// the last character's ink reaches past its advance, which QLineEdit counts when it scrolls.
void DisplayLineEdit::measureText()
{
    const QString shown = text();
    widths.measure(shown, font(), layoutDirection());
    // The last few characters, after any tab, laid out alone end as the whole text ends.
    const qsizetype lastFew = std::max(shown.lastIndexOf(u'\t') + 1, shown.size() - 8);
    const Position end = widths.atOrBefore(shown, lastFew);
    textWidth = widths.end().x;

    QTextLayout endLayout;
    layOutPart(endLayout, end, shown.size());
    const QTextLine endLine = endLayout.lineAt(0);
    naturalWidth = textWidth + inLayoutUnits(endLine.naturalTextWidth())
            - inLayoutUnits(endLine.cursorToX(int(endLayout.text().size())));
}

QRect DisplayLineEdit::lineIn(const QRect &contents, Qt::Alignment alignment) const
{
    // The line is as high as the font's, or as the text's bounding box where that is higher.
    const int height = std::max(fontMetrics().height(), widths.boundingHeight());
    int top;
    switch (alignment & Qt::AlignVertical_Mask) {
    case Qt::AlignBottom:
        top = contents.y() + contents.height() - height - verticalMargin;
        break;
    case Qt::AlignTop:
        top = contents.y() + verticalMargin;
        break;
    default:
        top = contents.y() + (contents.height() - height + 1) / 2;
        break;
    }
    return {contents.x() + horizontalMargin, top, contents.width() - 2 * horizontalMargin, height};
}

void DisplayLineEdit::scrollAsQLineEdit(int lineWidth, Qt::Alignment alignment)
{
    // The cursor stands after the last character.
    const int cursorX = qRound(double(textWidth) / 64);
    const int widthUsed = qRound(double(naturalWidth) / 64) + 1;
    int &scroll = horizontalScroll;
    if (widthUsed <= lineWidth) {
        switch (alignment & ~(Qt::AlignAbsolute | Qt::AlignVertical_Mask)) {
        case Qt::AlignRight:
            scroll = widthUsed - lineWidth + 1;
            break;
        case Qt::AlignHCenter:
            scroll = (widthUsed - lineWidth) / 2;
            break;
        default:
            scroll = 0;
            break;
        }
    } else if (cursorX - scroll >= lineWidth) {
        scroll = cursorX - lineWidth + 1;
    } else if (cursorX - scroll < 0 && scroll < widthUsed) {
        scroll = cursorX;
    } else if (widthUsed - scroll < lineWidth) {
        scroll = widthUsed - lineWidth + 1;
    } else {
        scroll = qMax(0, scroll);
    }
}

void DisplayLineEdit::drawPartInView(QPainter &painter, const QRect &line, const QRect &contents)
{
    // Tab stops count from the start of the whole text. The part drawn is laid out in two: up to
    // its first tab, and from just after that tab, which ends on a stop.
    const QString shown = text();
    const qint64 leftEdge = qint64(horizontalScroll - (line.x() - contents.x())) * 64;
    const Position start = positionAtOrBefore(leftEdge - inkReach * line.height() * 64);
    const qsizetype tabInView = shown.indexOf(u'\t', start.index);
    const qsizetype firstTab = tabInView < 0 ? shown.size() : tabInView;
    Position afterTab = start;
    while (afterTab.index < shown.size() && afterTab.index <= firstTab)
        afterTab = widths.after(shown, afterTab);
    QTextLayout beforeTab;
    QTextLayout fromTab;
    const qreal beforeTabStart = layOutPart(beforeTab, start, firstTab);
    const qreal fromTabStart = layOutPart(fromTab, afterTab, shown.size());

    // QLineEdit puts the whole text's baseline at the font's ascent, give or take the rounding of
    // the ascent of the faces the whole text comes from. Each part is laid out on its own
    // baseline, at its own ascent.
    const qreal wholeAscent = double(widths.ascent()) / 64;
    const qreal baseline = line.y() - qRound(wholeAscent) + fontMetrics().ascent() + wholeAscent;
    painter.setPen(palette().text().color());
    beforeTab.draw(&painter,
                   QPointF(line.x() - horizontalScroll + double(start.x) / 64 - beforeTabStart,
                           baseline - beforeTab.lineAt(0).ascent()),
                   {}, contents);
    fromTab.draw(&painter,
                 QPointF(line.x() - horizontalScroll + double(afterTab.x) / 64 - fromTabStart,
                         baseline - fromTab.lineAt(0).ascent()),
                 {}, contents);
}

// Lays out the text from `from` up to `to` behind a character of the script of its run and a tab,
// so that its characters come from the faces they come from in the whole text and its tabs stop
// where they stop there; returns where the part starts in the layout, in pixels. What stands
// before the part draws nothing.
qreal DisplayLineEdit::layOutPart(QTextLayout &layout, Position from, qsizetype to) const
{
    QString leader = from.index == 0 ? QString() : widths.leaderOf(from.script);
    if (!leader.isEmpty())
        leader += u'\t';
    layOutAsLineEdit(layout, leader + text().mid(from.index, to - from.index), font(),
                     layoutDirection(), leader.size());
    return layout.lineAt(0).cursorToX(int(leader.size()));
}

// The character that covers x, or the first or the end of the text where x is out of it.
DisplayLineEdit::Position DisplayLineEdit::positionAtOrBefore(qint64 x) const
{
    const std::vector<Position> &checkpoints = widths.checkpoints();
    const auto firstPast = std::upper_bound(
            checkpoints.cbegin(), checkpoints.cend(), x,
            [](qint64 value, const Position &checkpoint) { return value < checkpoint.x; });
    if (firstPast == checkpoints.cbegin())
        return widths.start();
    const QString shown = text();
    Position position = *std::prev(firstPast);
    while (position.index < shown.size()) {
        const Position next = widths.after(shown, position);
        if (next.x > x)
            break;
        position = next;
    }
    return position;
}
