// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#include "displaylineedit.h"

#include <QAccessibleWidget>
#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyleOptionFrame>
#include <QTextLayout>

#include <algorithm>

namespace {

// QLineEdit's own margins around its line of text, inside the style's contents rectangle.
constexpr int horizontalMargin = 2;
constexpr int verticalMargin = 1;
constexpr qsizetype checkpointSpacing = 1024;

// QLineEdit draws these as spaces, so that a font without glyphs for them draws no boxes.
QChar shownAs(QChar character)
{
    const bool control = character.unicode() < 0x20 && character != u'\t';
    return control || character == QChar::LineSeparator || character == QChar::ParagraphSeparator
                    || character == QChar::ObjectReplacementCharacter
            ? QChar(u' ')
            : character;
}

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
    connect(this, &QLineEdit::textChanged, this, [this] { measured = false; });
}

void DisplayLineEdit::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange) {
        glyphs.clear();
        tabStopDistance = 0;
        measured = false;
    }
    QLineEdit::changeEvent(event);
}

// The same steps as QLineEdit::paintEvent for a line edit without selection, cursor or
// placeholder, with the text laid out from the character at the left edge on.
void DisplayLineEdit::paintEvent(QPaintEvent *)
{
    if (!measured)
        measureText();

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

QRect DisplayLineEdit::lineIn(const QRect &contents, Qt::Alignment alignment) const
{
    // The line is as high as the font's, or as the ink of the text where that is higher.
    const int height = std::max(fontMetrics().height(), inkHeight);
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
    const int cursorX = int((textWidth + 32) / 64);
    const int widthUsed = cursorX + 1;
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
    // Tab stops count from the start of the whole text. The part in view is laid out in two: up
    // to its first tab, and from just after that tab, which ends on a stop.
    const QString shown = text();
    const Position start =
            positionAtOrBefore(qint64(horizontalScroll - (line.x() - contents.x())) * 64);
    const qsizetype tabInView = shown.indexOf(u'\t', start.index);
    const qsizetype firstTab = tabInView < 0 ? shown.size() : tabInView;
    Position afterTab = start;
    while (afterTab.index < shown.size() && afterTab.index <= firstTab)
        afterTab = after(shown, afterTab);
    QTextLayout beforeTab;
    QTextLayout fromTab;
    layOut(beforeTab, shown.mid(start.index, firstTab - start.index));
    layOut(fromTab, shown.mid(afterTab.index));

    // QLineEdit puts the whole text's baseline at the font's ascent, give or take the rounding of
    // the ascent of the faces the whole text comes from. Each part is laid out on its own
    // baseline, at its own ascent.
    const qreal wholeAscent = double(ascent) / 64;
    const qreal baseline = line.y() - qRound(wholeAscent) + fontMetrics().ascent() + wholeAscent;
    painter.setPen(palette().text().color());
    beforeTab.draw(&painter,
                   QPointF(line.x() - horizontalScroll + double(start.x) / 64,
                           baseline - beforeTab.lineAt(0).ascent()),
                   {}, contents);
    fromTab.draw(&painter,
                 QPointF(line.x() - horizontalScroll + double(afterTab.x) / 64,
                         baseline - fromTab.lineAt(0).ascent()),
                 {}, contents);
}

void DisplayLineEdit::layOut(QTextLayout &layout, const QString &part) const
{
    QString shownPart = part;
    std::transform(shownPart.cbegin(), shownPart.cend(), shownPart.begin(), shownAs);
    layout.setText(shownPart);
    layout.setFont(font());
    QTextOption option;
    option.setTextDirection(layoutDirection());
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    layout.setTextOption(option);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
}

// Sums the advances of the whole text, as one line of QLineEdit's would lay it out, and finds
// the height of its ink. That holds as long as no two characters change each other's shape or
// spacing, which is so for everything a Big5 device can send.
void DisplayLineEdit::measureText()
{
    if (tabStopDistance == 0)
        tabStopDistance =
                inLayoutUnits(QFontMetricsF(font()).horizontalAdvance(QStringLiteral("\t")));
    const QString shown = text();
    checkpoints.clear();
    int inkTop = 0;
    int inkBottom = 0;
    ascent = shown.isEmpty() ? inLayoutUnits(QFontMetricsF(font()).ascent()) : 0;
    Position position{0, 0};
    while (position.index < shown.size()) {
        if (position.index % checkpointSpacing == 0)
            checkpoints.push_back(position);
        const Glyph &glyph = glyphOf(shown[position.index]);
        inkTop = std::min<int>(inkTop, glyph.inkTop);
        inkBottom = std::max<int>(inkBottom, glyph.inkBottom);
        ascent = std::max<qint64>(ascent, glyph.ascent);
        position = after(shown, position);
    }
    textWidth = position.x;
    inkHeight = inkBottom - inkTop;
    measured = true;
}

DisplayLineEdit::Position DisplayLineEdit::after(const QString &shown, Position position)
{
    const QChar character = shown[position.index];
    if (character == u'\t') {
        return {position.index + 1, (position.x / tabStopDistance + 1) * tabStopDistance};
    }
    if (character.isHighSurrogate() && position.index + 1 < shown.size()
        && shown[position.index + 1].isLowSurrogate()) {
        const qreal pairAdvance =
                QFontMetricsF(font()).horizontalAdvance(shown.mid(position.index, 2));
        return {position.index + 2, position.x + inLayoutUnits(pairAdvance)};
    }
    return {position.index + 1, position.x + glyphOf(character).advance};
}

const DisplayLineEdit::Glyph &DisplayLineEdit::glyphOf(QChar character)
{
    if (glyphs.empty())
        glyphs.resize(0x10000);
    Glyph &glyph = glyphs[character.unicode()];
    if (glyph.advance < 0) {
        const QFontMetricsF metrics(font());
        glyph.advance = qint32(inLayoutUnits(metrics.horizontalAdvance(shownAs(character))));
        // QLineEdit measures the ink of the text as it holds it, not as it draws it.
        // A character that draws nothing, such as a tab, has a box far away and no height.
        const QRect ink = QFontMetrics(font()).boundingRect(QString(character));
        if (ink.height() > 0) {
            glyph.inkTop = qint8(std::clamp(ink.top(), -128, 0));
            glyph.inkBottom = qint8(std::clamp(ink.top() + ink.height(), 0, 127));
        }
        QTextLayout alone;
        layOut(alone, QString(character));
        glyph.ascent = qint16(inLayoutUnits(alone.lineAt(0).ascent()));
    }
    return glyph;
}

// The character that covers x, or the first or the end of the text where x is out of it.
DisplayLineEdit::Position DisplayLineEdit::positionAtOrBefore(qint64 x)
{
    const auto firstPast = std::upper_bound(
            checkpoints.cbegin(), checkpoints.cend(), x,
            [](qint64 value, const Position &checkpoint) { return value < checkpoint.x; });
    if (firstPast == checkpoints.cbegin())
        return {0, 0};
    const QString shown = text();
    Position position = *std::prev(firstPast);
    while (position.index < shown.size()) {
        const Position next = after(shown, position);
        if (next.x > x)
            break;
        position = next;
    }
    return position;
}
