#pragma once

#include <QLineEdit>

class QTextLayout;

#include <vector>

// A line edit that only shows text, drawn as a QLineEdit draws it but laying out only the part in
// view. A QLineEdit shapes and lays out its whole text on every setText(), which for megabytes of
// received text freezes the window and takes hundreds of megabytes; here setText() only stores
// the text, and a paint lays out the few characters that can be seen.
//
// It holds its text in QLineEdit itself, so text(), the text property and the textChanged signal
// are QLineEdit's own, and it has no Q_OBJECT of its own, so it presents itself as the QLineEdit
// it stands in for. It is meant for left-to-right text in a box whose cursor stays at the end:
// one that is disabled or read-only and given its text by setText().
class DisplayLineEdit : public QLineEdit
{
public:
    explicit DisplayLineEdit(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Position
    {
        qsizetype index;
        qint64 x; // in 1/64 pixel, the unit of Qt's text layout
    };

    void layOut(QTextLayout &layout, const QString &part) const;
    void measureText();
    Position after(const QString &shown, Position position);
    Position positionAtOrBefore(qint64 x);

    // Where QLineEdit has scrolled its text to, kept and updated as QLineEdit keeps it, because
    // which part of a long text is in view depends on the text shown before.
    int horizontalScroll = 0;
    bool measured = false;
    qint64 textWidth = 0;
    qint64 tabStopDistance = 0;
    // Every so many characters, where that character starts: a paint finds the part in view from
    // the nearest one instead of from the start.
    std::vector<Position> checkpoints;
    // The advance of each character of the Basic Multilingual Plane, -1 until first needed.
    std::vector<qint32> advances;
};
