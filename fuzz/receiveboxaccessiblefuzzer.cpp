// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

// Any text in the receive box, and any calls a screen reader can make of its accessible text
// interface with any offsets: each answers, within the fuzzer's time for one input; each answer
// is a plain QLineEdit's, holding the same text, wherever that one answers soundly (its word and
// sentence searches never end at some offsets, its offsets overflow when they are far apart, and
// it starts what comes before the first piece at -1); and the cursor and the selection stay
// within the text.
#include "displaylineedit.h"
#include "fuzzcheck.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QAccessible>
#include <QApplication>
#include <QLabel>

#include <climits>
#include <cstdint>

namespace {

// The receive box and a QLineEdit set up alike, side by side, as a screen reader meets them.
struct Boxes
{
    QWidget window;
    QLabel label{QStringLiteral("已接收資料"), &window};
    DisplayLineEdit box{&window};
    QLineEdit lineEdit{&window};
    QAccessibleTextInterface *boxText = nullptr;
    QAccessibleTextInterface *lineEditText = nullptr;

    Boxes()
    {
        QFont textFont(QStringLiteral("新細明體"));
        textFont.setPointSize(12);
        for (QLineEdit *each : {static_cast<QLineEdit *>(&box), &lineEdit}) {
            each->setFont(textFont);
            each->setMaxLength(INT_MAX);
            each->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
            each->setEnabled(false);
        }
        box.setGeometry(8, 8, 113, 25);
        lineEdit.setGeometry(136, 8, 113, 25);
        label.setBuddy(&box);
        window.resize(264, 41);
        window.show();
        boxText = QAccessible::queryAccessibleInterface(&box)->textInterface();
        lineEditText = QAccessible::queryAccessibleInterface(&lineEdit)->textInterface();
    }
};

// Made before the first input and never torn down: at exit Qt's own globals are gone before
// objects made this early would be destroyed.
Boxes *boxes = nullptr;

// What a text of received bytes holds, and anything else now and then, half pairs included.
QString textFrom(FuzzedDataProvider &input)
{
    static const QString usual = QStringLiteral("&h41 ok.\n\t中文。OK! Done? 12,3;x");
    QString text;
    const int length = input.ConsumeIntegralInRange<int>(0, 300);
    for (int i = 0; i < length && input.remaining_bytes() > 0; ++i) {
        const auto unit = input.ConsumeIntegral<uint16_t>();
        text += unit < 0xC000 ? usual[unit % usual.size()] : QChar(char16_t(unit));
    }
    return text;
}

// Near the text mostly, -2 (the cursor) and -1 (the end) among them, or any int at all.
int offsetFrom(FuzzedDataProvider &input, int length)
{
    if (input.ConsumeBool())
        return input.ConsumeIntegral<int>();
    return input.ConsumeIntegralInRange<int>(-3, length + 3);
}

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

QByteArray shown(const Answer &answer)
{
    return QStringLiteral("\"%1\" %2..%3")
            .arg(answer.text.left(40))
            .arg(answer.start)
            .arg(answer.end)
            .toUtf8();
}

bool within(long long value, int length)
{
    return value >= 0 && value <= length;
}

bool fitsInAnInt(long long value)
{
    return value >= INT_MIN && value <= INT_MAX;
}

// The cursor and a selection in the text, and the QLineEdit put in the same place.
void checkAndFollowTheBox(Boxes &each, int length)
{
    const int cursor = each.boxText->cursorPosition();
    FUZZ_CHECK(within(cursor, length), "cursor at %d of %d", cursor, length);
    if (each.boxText->selectionCount() == 0) {
        each.lineEdit.setCursorPosition(cursor);
        return;
    }
    int start = -1;
    int end = -1;
    each.boxText->selection(0, &start, &end);
    FUZZ_CHECK(within(start, length) && within(end, length) && start < end,
               "selection %d..%d of %d", start, end, length);
    // The cursor stands at the selection's end, where it was moved to.
    if (cursor == start)
        each.lineEdit.setSelection(end, start - end);
    else
        each.lineEdit.setSelection(start, end - start);
}

} // namespace

// Qt's font caches grow with each character first drawn, and what this keeps for the whole run
// is never freed: no leak check, at exit either.
extern "C" const char *__asan_default_options()
{
    return "detect_leaks=0";
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "receive-box-accessible";
    static char *argv[] = {name, nullptr};
    new QApplication(argc, argv);
    boxes = new Boxes;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    Boxes &each = *boxes;
    const QString text = textFrom(input);
    each.box.setText(text);
    each.lineEdit.setText(text);
    const int length = int(text.size());
    FUZZ_CHECK(each.boxText->characterCount() == length, "%d characters",
               each.boxText->characterCount());
    FUZZ_CHECK(each.boxText->text(0, length) == text, "the text read is not the text");

    while (input.remaining_bytes() > 0) {
        const int offset = offsetFrom(input, length);
        const int other = offsetFrom(input, length);
        switch (input.ConsumeIntegralInRange<int>(0, 7)) {
        case 0: {
            const QString got = each.boxText->text(offset, other);
            // QLineEdit works out the length from the two as an int.
            if (fitsInAnInt((long long)other - offset))
                FUZZ_CHECK(got == each.lineEditText->text(offset, other), "text(%d, %d)", offset,
                           other);
            break;
        }
        case 1: {
            const auto around = Around(input.ConsumeIntegralInRange<int>(0, 2));
            const auto boundary = QAccessible::TextBoundaryType(input.ConsumeIntegralInRange<int>(
                    QAccessible::CharBoundary, QAccessible::NoBoundary));
            const Answer got = ask(each.boxText, around, offset, boundary);
            const int at = offset == -2 ? each.boxText->cursorPosition()
                    : offset == -1      ? length
                                        : offset;
            const bool searches = around == Around::At
                    && (boundary == QAccessible::WordBoundary
                        || boundary == QAccessible::SentenceBoundary);
            if (!searches || (at > 0 && at < length)) {
                Answer expected = ask(each.lineEditText, around, offset, boundary);
                // What comes before a place with nothing before it starts at the start of the
                // text, where QLineEdit gives -1.
                if (expected.start == -1 && expected.end >= 0)
                    expected.start = 0;
                FUZZ_CHECK(got == expected, "%d %d at %d: %s, a line edit gives %s", int(around),
                           int(boundary), offset, shown(got).constData(),
                           shown(expected).constData());
            }
            break;
        }
        case 2: {
            int start = 0;
            int end = 0;
            int lineEditStart = 0;
            int lineEditEnd = 0;
            FUZZ_CHECK(each.boxText->attributes(offset, &start, &end)
                                       == each.lineEditText->attributes(offset, &lineEditStart,
                                                                        &lineEditEnd)
                               && start == lineEditStart && end == lineEditEnd,
                       "attributes(%d)", offset);
            break;
        }
        case 3:
            each.boxText->characterRect(offset);
            break;
        case 4: {
            const int found = each.boxText->offsetAtPoint(QPoint(offset, other));
            FUZZ_CHECK(found == -1 || within(found, length), "offset %d at a point", found);
            break;
        }
        case 5:
            // QLineEdit refuses a selection that starts outside its text.
            each.boxText->setSelection(0, offset, other);
            if (within(offset, length) && within(other, length)) {
                each.lineEditText->setSelection(0, offset, other);
                int start = 0, end = 0, lineEditStart = 0, lineEditEnd = 0;
                each.boxText->selection(0, &start, &end);
                each.lineEditText->selection(0, &lineEditStart, &lineEditEnd);
                FUZZ_CHECK(start == lineEditStart && end == lineEditEnd
                                   && each.boxText->cursorPosition()
                                           == each.lineEditText->cursorPosition(),
                           "setSelection(0, %d, %d)", offset, other);
            }
            break;
        case 6:
            each.boxText->setCursorPosition(offset);
            each.lineEditText->setCursorPosition(offset);
            FUZZ_CHECK(each.boxText->cursorPosition() == each.lineEditText->cursorPosition(),
                       "setCursorPosition(%d)", offset);
            break;
        case 7:
            if (input.ConsumeBool())
                each.boxText->scrollToSubstring(offset, other);
            else
                each.boxText->removeSelection(input.ConsumeIntegralInRange<int>(-1, 1));
            break;
        }
        checkAndFollowTheBox(each, length);
        int start = 0, end = 0, lineEditStart = 0, lineEditEnd = 0;
        each.boxText->selection(0, &start, &end);
        each.lineEditText->selection(0, &lineEditStart, &lineEditEnd);
        FUZZ_CHECK(each.boxText->selectionCount() == each.lineEditText->selectionCount()
                           && start == lineEditStart && end == lineEditEnd,
                   "selection %d..%d, a line edit's %d..%d", start, end, lineEditStart,
                   lineEditEnd);
    }
    return 0;
}
