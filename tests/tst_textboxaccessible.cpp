// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

// What a screen reader gets of the send box and the receive box, against what it gets of a plain
// QLineEdit holding the same text: the same answers wherever Qt's own are sound, and sound ones
// where they are not.
#include "displaylineedit.h"
#include "textboxaccessible.h"
#include "textcodec.h"
#include "textfont.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <climits>
#include <memory>

namespace {

constexpr int boxWidth = 113;
constexpr int boxHeight = 25;

enum class Box { Send, Receive };

// Set up as the program sets up its text boxes.
void setUpAsInTheWindow(QLineEdit &box, int x, bool enabled)
{
    QFont textFont(QStringLiteral("新細明體"));
    textFont.setPointSize(12);
    box.setGeometry(x, 8, boxWidth, boxHeight);
    box.setFont(textFont);
    box.setMaxLength(INT_MAX);
    box.setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    box.setEnabled(enabled);
}

QString repeatedTo(const QString &pattern, qsizetype length)
{
    return pattern.repeated(length / pattern.size() + 1).left(length);
}

// Bytes as the program shows them when they arrive in one piece.
QString received(const QByteArray &bytes)
{
    return TextCodec("Big5").decode(bytes);
}

// Counts the paints a widget gets, to wait for it to have been painted: a line edit works out how
// far it scrolls as it paints.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Shows a widget's window and waits until the widget has been painted.
bool shownAndPainted(QWidget &widget)
{
    const PaintCounter counter(&widget);
    widget.window()->show();
    widget.show();
    return QTest::qWaitFor([&] { return counter.paints > 0; });
}

// One of the program's boxes, named by its label, and a plain QLineEdit set up the same way and
// given the same text, in a window of their own.
class Boxes
{
public:
    explicit Boxes(Box kind)
    {
        if (kind == Box::Receive) {
            box = std::make_unique<DisplayLineEdit>(&window);
        } else {
            box = std::make_unique<QLineEdit>(&window);
            TextBoxAccessible::serve(*box);
        }
        setUpAsInTheWindow(*box, 8, kind == Box::Send);
        setUpAsInTheWindow(lineEdit, 136, kind == Box::Send);
        boxLabel.setBuddy(box.get());
        lineEditLabel.setBuddy(&lineEdit);
        window.resize(8 + 2 * 128, 41);
    }

    // Neither has the focus, which the box, first in the window, would otherwise take.
    bool show()
    {
        const bool painted = shownAndPainted(*box);
        QWidget *focused = QApplication::focusWidget();
        if (focused)
            focused->clearFocus();
        return painted;
    }

    void setText(const QString &text)
    {
        setBoxText(text);
        lineEdit.setText(text);
    }

    // As the program gives it: the receive box's own setText() holds a NUL as a space.
    void setBoxText(const QString &text)
    {
        if (auto *display = dynamic_cast<DisplayLineEdit *>(box.get()))
            display->setText(text);
        else
            box->setText(text);
    }

    qsizetype drawnStart() const
    {
        const auto *display = dynamic_cast<const DisplayLineEdit *>(box.get());
        return display ? display->drawnStart() : 0;
    }

    QAccessibleInterface *boxInterface() const
    {
        return QAccessible::queryAccessibleInterface(box.get());
    }
    QAccessibleInterface *lineEditInterface() const
    {
        return QAccessible::queryAccessibleInterface(const_cast<QLineEdit *>(&lineEdit));
    }

    QWidget window;
    QLabel boxLabel{QStringLiteral("已接收資料"), &window};
    QLabel lineEditLabel{QStringLiteral("比較"), &window};
    std::unique_ptr<QLineEdit> box;
    QLineEdit lineEdit{&window};
};

// A text query's answer, with the offsets it gives back.
struct Answer
{
    QString text;
    int start = 0;
    int end = 0;
    bool operator==(const Answer &other) const
    {
        return text == other.text && start == other.start && end == other.end;
    }
};

} // namespace
Q_DECLARE_METATYPE(Answer)
Q_DECLARE_METATYPE(Box)
namespace {

char *toString(const Answer &answer)
{
    return QTest::toString(QStringLiteral("\"%1\" %2..%3")
                                   .arg(answer.text.left(40))
                                   .arg(answer.start)
                                   .arg(answer.end));
}

enum class Around { Before, At, After };

Answer ask(QAccessibleTextInterface *text, Around around, int offset,
           QAccessible::TextBoundaryType boundary)
{
    Answer answer;
    switch (around) {
    case Around::Before:
        answer.text = text->textBeforeOffset(offset, boundary, &answer.start, &answer.end);
        break;
    case Around::At:
        answer.text = text->textAtOffset(offset, boundary, &answer.start, &answer.end);
        break;
    case Around::After:
        answer.text = text->textAfterOffset(offset, boundary, &answer.start, &answer.end);
        break;
    }
    return answer;
}

// Qt 6.4's and 6.8's QLineEdit search for ever for the word or sentence at the start of a text
// where none starts there, and at the end of one where one ends there (-1 and -2, the cursor,
// standing for the end).
bool lineEditSearchesForEver(const QString &text, int offset, int cursor,
                             QAccessible::TextBoundaryType boundary, Around around)
{
    if (around != Around::At || text.isEmpty()
        || (boundary != QAccessible::WordBoundary && boundary != QAccessible::SentenceBoundary))
        return false;
    const int at = offset == -1 ? int(text.size()) : offset == -2 ? cursor : offset;
    if (at != 0 && at != text.size())
        return false;
    QTextBoundaryFinder finder(boundary == QAccessible::WordBoundary
                                       ? QTextBoundaryFinder::Word
                                       : QTextBoundaryFinder::Sentence,
                               text);
    finder.setPosition(at);
    const bool itemEdge = finder.boundaryReasons()
            & (QTextBoundaryFinder::StartOfItem | QTextBoundaryFinder::EndOfItem);
    return at == 0 ? !itemEdge : itemEdge;
}

const QString chinese = QStringLiteral("序列埠傳送接收資料清除結束中文測試");

const QList<QAccessible::TextBoundaryType> everyBoundary{
        QAccessible::CharBoundary,      QAccessible::WordBoundary, QAccessible::SentenceBoundary,
        QAccessible::ParagraphBoundary, QAccessible::LineBoundary, QAccessible::NoBoundary};

QRect fromCorner(const QRect &onScreen, const QWidget &widget)
{
    return onScreen.isNull() ? onScreen : onScreen.translated(-widget.mapToGlobal(QPoint()));
}

} // namespace

class TextBoxAccessibleTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void answersAsALineEdit_data();
    void answersAsALineEdit();
    void answersWhereALineEditSearchesForEver_data();
    void answersWhereALineEditSearchesForEver();
    void keepsOffsetsFarApartToTheText_data();
    void keepsOffsetsFarApartToTheText();
    void placesTheCharactersShown_data();
    void placesTheCharactersShown();
    void findsNoOffsetOutsideTheBox_data();
    void findsNoOffsetOutsideTheBox();
    void givesANulAsASpace_data();
    void givesANulAsASpace();
};

void TextBoxAccessibleTest::initTestCase()
{
    substituteTextFontWhereMissing();
}

void TextBoxAccessibleTest::answersAsALineEdit_data()
{
    QTest::addColumn<Box>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("cursor");

    for (const Box box : {Box::Send, Box::Receive}) {
        const char *const name = box == Box::Send ? "send box" : "receive box";
        const auto newRow = [&](const char *what, const QString &text) {
            QTest::addRow("%s, %s", name, what) << box << text << int(text.size());
        };
        newRow("empty", QString());
        newRow("41", QStringLiteral("41"));
        newRow("Chinese", QStringLiteral("中文"));
        newRow("&h41 ok", QStringLiteral("&h41 ok"));
        newRow("a leading tab", QStringLiteral("\t41"));
        newRow("a trailing space", QStringLiteral("41 "));
        newRow("U+FFFD", QStringLiteral("\uFFFD"));
        newRow("a newline", QStringLiteral("4\n1"));
        newRow("Chinese, in words", QStringLiteral("&h中文 收到. 溫度 23.5℃，濕度 61%。"));
        newRow("invalid bytes", received("&h\x80\xFF\xA4 ok\r\n\xA1"));
        newRow("longer than the part drawn",
               repeatedTo(QStringLiteral("收到 data 123. Next line\nand 中文 "), 5000));
        // Pieces longer than the part of the text first searched around an offset.
        newRow("a word of 5,000 letters", QString(5000, u'x'));
        newRow("Chinese without a break", chinese.repeated(300));
        newRow("a sentence of 3,000 characters",
               repeatedTo(QStringLiteral("data 123 "), 3000) + QStringLiteral(". Next."));
    }
    // Only the send box's cursor is anywhere but at the end.
    QTest::newRow("send box, cursor inside a word")
            << Box::Send << QStringLiteral("&h41 ok. Done") << 3;
}

// Every query a screen reader makes of a text box gets the answer a QLineEdit holding the text
// gives, where that is sound; where Qt gives -1 for the start of what comes before a place with
// nothing before it, the box gives the start of the text. The receive box cannot be edited.
void TextBoxAccessibleTest::answersAsALineEdit()
{
    QFETCH(Box, box);
    QFETCH(QString, text);
    QFETCH(int, cursor);

    Boxes boxes(box);
    boxes.setText(text);
    boxes.box->setCursorPosition(cursor);
    boxes.lineEdit.setCursorPosition(cursor);
    QVERIFY(boxes.show());
    QAccessibleInterface *boxInterface = boxes.boxInterface();
    QAccessibleInterface *lineEdit = boxes.lineEditInterface();
    QVERIFY(boxInterface && lineEdit);
    QCOMPARE(boxInterface->text(QAccessible::Name), QStringLiteral("已接收資料"));
    QCOMPARE(boxInterface->role(), lineEdit->role());
    QCOMPARE(boxInterface->state(), lineEdit->state());
    QCOMPARE(boxInterface->childCount(), lineEdit->childCount());
    for (const QAccessible::Text kind :
         {QAccessible::Value, QAccessible::Description, QAccessible::Help}) {
        QCOMPARE(boxInterface->text(kind), lineEdit->text(kind));
    }
    QCOMPARE(boxInterface->editableTextInterface() != nullptr, box == Box::Send);

    QAccessibleTextInterface *boxText = boxInterface->textInterface();
    QAccessibleTextInterface *lineEditText = lineEdit->textInterface();
    QVERIFY(boxText && lineEditText);
    const int length = int(text.size());
    QCOMPARE(boxText->characterCount(), lineEditText->characterCount());
    QCOMPARE(boxText->cursorPosition(), cursor);
    QCOMPARE(boxText->cursorPosition(), lineEditText->cursorPosition());
    QCOMPARE(boxText->selectionCount(), lineEditText->selectionCount());
    QCOMPARE(boxText->text(0, length), text);
    QCOMPARE(boxText->text(3, 1), lineEditText->text(3, 1));

    const QList<int> offsets{-2, -1, 0, 1, length / 2, length - 1, length, length + 1};
    for (const int offset : offsets) {
        for (const QAccessible::TextBoundaryType boundary : everyBoundary) {
            for (const Around around : {Around::Before, Around::At, Around::After}) {
                if (lineEditSearchesForEver(text, offset, cursor, boundary, around))
                    continue;
                Answer expected = ask(lineEditText, around, offset, boundary);
                if (expected.start == -1 && expected.end >= 0)
                    expected.start = 0;
                QCOMPARE(ask(boxText, around, offset, boundary), expected);
            }
        }
        QCOMPARE(boxText->text(offset, offset + 3), lineEditText->text(offset, offset + 3));
        int boxStart = 0, boxEnd = 0, lineEditStart = 0, lineEditEnd = 0;
        QCOMPARE(boxText->attributes(offset, &boxStart, &boxEnd),
                 lineEditText->attributes(offset, &lineEditStart, &lineEditEnd));
        QCOMPARE(boxStart, lineEditStart);
        QCOMPARE(boxEnd, lineEditEnd);
    }

    // Selecting and scrolling, in range, move the cursor and the selection as a QLineEdit's do.
    const QList<std::pair<int, int>> ranges{
            {1, 3}, {3, 1}, {0, length}, {length, 0}, {length / 2, length / 2}};
    for (const auto &[start, end] : ranges) {
        if (std::max(start, end) > length)
            continue;
        boxText->setSelection(0, start, end);
        lineEditText->setSelection(0, start, end);
        QCOMPARE(boxText->selectionCount(), lineEditText->selectionCount());
        int boxStart = 0, boxEnd = 0, lineEditStart = 0, lineEditEnd = 0;
        boxText->selection(0, &boxStart, &boxEnd);
        lineEditText->selection(0, &lineEditStart, &lineEditEnd);
        QCOMPARE(boxStart, lineEditStart);
        QCOMPARE(boxEnd, lineEditEnd);
        QCOMPARE(boxText->cursorPosition(), lineEditText->cursorPosition());
        boxText->scrollToSubstring(start, end);
        lineEditText->scrollToSubstring(start, end);
        QCOMPARE(boxText->cursorPosition(), lineEditText->cursorPosition());
        QCOMPARE(boxText->selectionCount(), lineEditText->selectionCount());
    }
}

void TextBoxAccessibleTest::answersWhereALineEditSearchesForEver_data()
{
    QTest::addColumn<Box>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("boundary");
    QTest::addColumn<int>("offset");
    QTest::addColumn<Answer>("answer");

    const auto word = int(QAccessible::WordBoundary);
    const auto sentence = int(QAccessible::SentenceBoundary);
    for (const Box box : {Box::Send, Box::Receive}) {
        const char *const name = box == Box::Send ? "send box" : "receive box";
        const auto newRow = [&](const char *what, const QString &text, int boundary, int offset,
                                const Answer &answer) {
            QTest::addRow("%s, %s", name, what) << box << text << boundary << offset << answer;
        };
        newRow("a word, at the end", QStringLiteral("&h41"), word, 4, Answer{{}, 4, 4});
        newRow("a word, at the cursor", QStringLiteral("&h41"), word, -2, Answer{{}, 4, 4});
        newRow("a word, at -1, the end", QStringLiteral("&h41"), word, -1, Answer{{}, 4, 4});
        newRow("a word with a tab, at the end", QStringLiteral("a\tb"), word, 3, Answer{{}, 3, 3});
        newRow("Chinese, at the end", QStringLiteral("&h中文"), word, 4,
               Answer{QStringLiteral("中文"), 2, 4});
        newRow("a sentence, at the end", QStringLiteral("OK. Done."), sentence, 9,
               Answer{{}, 9, 9});
        newRow("a sentence with a trailing space, at the end", QStringLiteral("41 "), sentence, -2,
               Answer{{}, 3, 3});
        newRow("a Chinese sentence, at the end", QStringLiteral("中文"), sentence, 2,
               Answer{{}, 2, 2});
        newRow("outside a word, at the start", QStringLiteral("&h41 ok"), word, 0,
               Answer{QStringLiteral("&"), 0, 1});
        newRow("spaces, at the start", QStringLiteral("  41"), word, 0,
               Answer{QStringLiteral("  "), 0, 2});
        newRow("a tab, at the start", QStringLiteral("\t41"), word, 0,
               Answer{QStringLiteral("\t"), 0, 1});
        newRow("a newline, at the start", QStringLiteral("\n41"), word, 0,
               Answer{QStringLiteral("\n"), 0, 1});
        newRow("U+FFFD, at the start", QStringLiteral("\uFFFD"), word, 0,
               Answer{QStringLiteral("\uFFFD"), 0, 1});
        newRow("Chinese, at the start", QStringLiteral("中文"), word, 0,
               Answer{QStringLiteral("中文"), 0, 2});
        // Where Qt does answer, the answer is Qt's.
        newRow("a word, at the start", QStringLiteral("41 ok"), word, 0,
               Answer{QStringLiteral("41"), 0, 2});
        newRow("a sentence, at the start", QStringLiteral("OK. Done."), sentence, 0,
               Answer{QStringLiteral("OK. "), 0, 4});
    }
}

// Asked for the word or sentence at some offsets, Qt's QLineEdit searches for ever: at the cursor,
// which stands after the last character, or at the start of a text outside a word, as every
// received text is ("&h..."). A screen reader asking so would hang the program.
void TextBoxAccessibleTest::answersWhereALineEditSearchesForEver()
{
    QFETCH(Box, box);
    QFETCH(QString, text);
    QFETCH(int, boundary);
    QFETCH(int, offset);
    QFETCH(Answer, answer);

    Boxes boxes(box);
    boxes.setBoxText(text);
    QAccessibleTextInterface *boxText = boxes.boxInterface()->textInterface();
    QVERIFY(boxText);
    QCOMPARE(ask(boxText, Around::At, offset, QAccessible::TextBoundaryType(boundary)), answer);
}

void TextBoxAccessibleTest::keepsOffsetsFarApartToTheText_data()
{
    QTest::addColumn<Box>("box");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<QString>("text");

    for (const Box box : {Box::Send, Box::Receive}) {
        const char *const name = box == Box::Send ? "send box" : "receive box";
        QTest::addRow("%s, every int", name) << box << INT_MIN << INT_MAX << "&h41 ok";
        QTest::addRow("%s, every int, backwards", name) << box << INT_MAX << INT_MIN << "";
        QTest::addRow("%s, from before the start", name) << box << -2 << INT_MAX << "&h41 ok";
        QTest::addRow("%s, from the middle, backwards", name) << box << 5 << INT_MIN + 3 << "";
        QTest::addRow("%s, from far beyond, backwards", name) << box << INT_MAX << -2 << "";
    }
}

// A screen reader's offsets can be any two ints, more than an int apart: the box answers from
// the offsets kept to its text, its cursor stays in it, and an edit of the send box there takes
// place at the end or the start of its text.
void TextBoxAccessibleTest::keepsOffsetsFarApartToTheText()
{
    QFETCH(Box, box);
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(QString, text);

    const QString held = QStringLiteral("&h41 ok");
    const int length = int(held.size());
    Boxes boxes(box);
    boxes.setBoxText(held);
    QAccessibleTextInterface *boxText = boxes.boxInterface()->textInterface();
    QCOMPARE(boxText->text(start, end), text);

    boxText->setSelection(0, start, end);
    const int keptStart = std::clamp(start, 0, length);
    const int keptEnd = std::clamp(end, 0, length);
    QCOMPARE(boxText->cursorPosition(), keptEnd);
    int selectedStart = -1, selectedEnd = -1;
    boxText->selection(0, &selectedStart, &selectedEnd);
    QCOMPARE(selectedStart, std::min(keptStart, keptEnd));
    QCOMPARE(selectedEnd, std::max(keptStart, keptEnd));

    if (QAccessibleEditableTextInterface *editable =
                boxes.boxInterface()->editableTextInterface()) {
        editable->replaceText(start, end, QStringLiteral("x"));
        QString edited = held;
        edited.replace(keptStart, std::max(keptStart, keptEnd) - keptStart, QStringLiteral("x"));
        QCOMPARE(boxes.box->text(), edited);
        editable->insertText(end, QStringLiteral("y"));
        QCOMPARE(boxes.box->text(), edited.insert(std::clamp(end, 0, int(edited.size())), u'y'));
    }
}

void TextBoxAccessibleTest::placesTheCharactersShown_data()
{
    QTest::addColumn<Box>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("cursor");

    for (const Box box : {Box::Send, Box::Receive}) {
        const char *const name = box == Box::Send ? "send box" : "receive box";
        const auto newRow = [&](const char *what, const QString &text) {
            QTest::addRow("%s, %s", name, what) << box << text << int(text.size());
        };
        newRow("short, against the right edge", QStringLiteral("&h41"));
        newRow("ASCII, longer than the box", repeatedTo(QStringLiteral("0123456789"), 50));
        newRow("Chinese, longer than the box", chinese.repeated(3));
        newRow("tabs", QStringLiteral("ab\tcd\t中文\tef"));
        newRow("longer than the part drawn", repeatedTo(QStringLiteral("收到 data 123. "), 4000));
    }
    QTest::newRow("send box, scrolled to its start")
            << Box::Send << repeatedTo(QStringLiteral("0123456789"), 50) << 0;
    QTest::newRow("send box, 100,000 characters, cursor near the end")
            << Box::Send << repeatedTo(QStringLiteral("收到 data 123. "), 100000) << 100000 - 7;
    QTest::newRow("receive box, 4 MiB")
            << Box::Receive << repeatedTo(QStringLiteral("收到 data 123. "), 4 * 1024 * 1024)
            << 4 * 1024 * 1024;
}

// A magnifier or a reader's highlight goes where the character is drawn: each character shown is
// placed over the part of the box where the line edit that draws it has it (a point in its left
// quarter is nearest the boundary before it, one in its right quarter the boundary after it,
// where a QLineEdit, counting its scrolling, finds them), as wide as its font's advance and as
// high as the font, as a QLineEdit tells them.
// What is not shown has no place; the character before the cursor always shows.
void TextBoxAccessibleTest::placesTheCharactersShown()
{
    QFETCH(Box, box);
    QFETCH(QString, text);
    QFETCH(int, cursor);

    Boxes boxes(box);
    boxes.setBoxText(text);
    boxes.box->setCursorPosition(cursor);
    QVERIFY(boxes.show());
    // The line edit that draws the box, or one holding what the receive box draws, which is
    // scrolled as that is.
    const qsizetype drawnStart = boxes.drawnStart();
    QLineEdit drawnPart(text.mid(drawnStart), &boxes.window);
    setUpAsInTheWindow(drawnPart, 136, false);
    QVERIFY(shownAndPainted(drawnPart));
    QLineEdit &drawing = box == Box::Send ? *boxes.box : drawnPart;
    const QFontMetrics metrics(drawing.font());

    QAccessibleTextInterface *boxText = boxes.boxInterface()->textInterface();
    const int length = int(text.size());
    const int firstAsked = std::max(0, length - 400);
    int placed = 0;
    for (int offset = 0; offset < length;
         offset = offset < 200 ? offset + 1 : std::max(offset + 1, firstAsked)) {
        const QRect place = fromCorner(boxText->characterRect(offset), *boxes.box);
        const int inDrawing = int(offset - drawnStart);
        if (inDrawing < 0) {
            QVERIFY2(place.isNull(), qPrintable(QStringLiteral("%1 is not drawn").arg(offset)));
            continue;
        }
        if (place.isNull())
            continue;
        ++placed;
        const QString where = QStringLiteral("character %1 at %2,%3 %4x%5")
                                      .arg(offset)
                                      .arg(place.x())
                                      .arg(place.y())
                                      .arg(place.width())
                                      .arg(place.height());
        QVERIFY2(QRect(0, 0, boxWidth, boxHeight).contains(place), qPrintable(where));
        QCOMPARE(place.height(), metrics.height());
        // Cut by the box's edge, or too narrow to tell its quarters apart.
        if (place.left() == 0 || place.right() == boxWidth - 1 || place.width() < 3)
            continue;
        if (text.at(offset) != u'\t')
            QVERIFY2(std::abs(place.width() - metrics.horizontalAdvance(text.at(offset))) <= 1,
                     qPrintable(where));
        const int middle = place.y() + place.height() / 2;
        QVERIFY2(drawing.cursorPositionAt(QPoint(place.x() + place.width() / 4, middle))
                         == inDrawing,
                 qPrintable(where));
        QVERIFY2(drawing.cursorPositionAt(QPoint(place.x() + place.width() * 3 / 4, middle))
                         == inDrawing + 1,
                 qPrintable(where));
    }
    QVERIFY(placed > 0);
    if (cursor > 0)
        QVERIFY(!boxText->characterRect(cursor - 1).isNull());

    // Asked before the box has painted a new text, the receive box places it as it then draws it.
    if (box == Box::Receive && length > 1) {
        const PaintCounter paints(boxes.box.get());
        boxes.setBoxText(text.left(length - 1));
        const QRect beforePainting = boxText->characterRect(length - 2);
        QVERIFY(QTest::qWaitFor([&] { return paints.paints > 0; }));
        QCOMPARE(boxText->characterRect(length - 2), beforePainting);
    }
}

void TextBoxAccessibleTest::findsNoOffsetOutsideTheBox_data()
{
    QTest::addColumn<Box>("box");
    QTest::addColumn<QString>("text");

    QTest::newRow("send box") << Box::Send << repeatedTo(QStringLiteral("0123456789 "), 200);
    QTest::newRow("receive box") << Box::Receive
                                 << repeatedTo(QStringLiteral("收到 data 123. "), 5000);
}

// Inside the box, a point is at the offset a QLineEdit drawing the same finds there; far outside
// it, where a QLineEdit still answers the offset nearest, at none.
void TextBoxAccessibleTest::findsNoOffsetOutsideTheBox()
{
    QFETCH(Box, box);
    QFETCH(QString, text);

    Boxes boxes(box);
    boxes.setText(text);
    QVERIFY(boxes.show());
    const qsizetype drawnStart = boxes.drawnStart();
    QLineEdit drawnPart(text.mid(drawnStart), &boxes.window);
    setUpAsInTheWindow(drawnPart, 136, box == Box::Send);
    QVERIFY(shownAndPainted(drawnPart));

    QAccessibleTextInterface *boxText = boxes.boxInterface()->textInterface();
    for (int x = 0; x < boxWidth; x += 7) {
        const QPoint inBox(x, boxHeight / 2);
        QCOMPARE(boxText->offsetAtPoint(boxes.box->mapToGlobal(inBox)),
                 int(drawnStart + drawnPart.cursorPositionAt(inBox)));
    }
    for (const QPoint &outside : {QPoint(-1000, -1000), QPoint(-1, boxHeight / 2),
                                  QPoint(boxWidth + 5000, boxHeight / 2)}) {
        QCOMPARE(boxText->offsetAtPoint(boxes.box->mapToGlobal(outside)), -1);
    }
}

void TextBoxAccessibleTest::givesANulAsASpace_data()
{
    QTest::addColumn<Box>("box");

    QTest::newRow("send box") << Box::Send;
    QTest::newRow("receive box") << Box::Receive;
}

// D-Bus ends a string at a NUL: a screen reader gets the space the box draws instead, at the same
// offsets, in every text it is given. The receive box holds it so, and tells of it so.
void TextBoxAccessibleTest::givesANulAsASpace()
{
    QFETCH(Box, box);

    const QString sent = QStringLiteral("&h41").append(QChar(0)).append(QStringLiteral("DONE ok"));
    const QString read = QStringLiteral("&h41 DONE ok");
    Boxes boxes(box);
    boxes.setBoxText(sent);
    QCOMPARE(boxes.box->text(), box == Box::Send ? sent : read);
    QAccessibleInterface *boxInterface = boxes.boxInterface();
    QAccessibleTextInterface *boxText = boxInterface->textInterface();
    QCOMPARE(boxText->characterCount(), int(read.size()));
    QCOMPARE(boxText->text(0, int(read.size())), read);
    QCOMPARE(boxInterface->text(QAccessible::Value), read);
    int start = 0, end = 0;
    QCOMPARE(boxText->textAtOffset(2, QAccessible::LineBoundary, &start, &end), read);
    QCOMPARE(boxText->textAtOffset(4, QAccessible::CharBoundary, &start, &end),
             QStringLiteral(" "));
    QCOMPARE(start, 4);
}

QTEST_MAIN(TextBoxAccessibleTest)
#include "tst_textboxaccessible.moc"
