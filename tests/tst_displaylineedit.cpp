// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#include "displaylineedit.h"
#include "textfont.h"

#include <QAccessible>
#include <QApplication>
#include <QStringDecoder>
#include <QTest>

#include <climits>

namespace {

// Where the pictures part, for the failure message.
QString differences(const QImage &expected, const QImage &actual)
{
    if (actual.size() != expected.size()
        || actual.devicePixelRatio() != expected.devicePixelRatio())
        return QStringLiteral("the pictures differ in size or density");
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            if (expected.pixel(x, y) != actual.pixel(x, y))
                return QStringLiteral("first differing pixel at %1,%2").arg(x).arg(y);
        }
    }
    return QString();
}

// Both boxes set up as the receive box is: its size, font and alignment, disabled and unlimited.
struct BoxesSideBySide
{
    QWidget window;
    QLineEdit lineEdit{&window};
    DisplayLineEdit displayLineEdit{&window};

    BoxesSideBySide()
    {
        QFont textFont(QStringLiteral("新細明體"));
        textFont.setPointSize(12);
        int x = 8;
        for (QLineEdit *box : {&lineEdit, static_cast<QLineEdit *>(&displayLineEdit)}) {
            box->setGeometry(x, 8, 113, 25);
            box->setFont(textFont);
            box->setMaxLength(INT_MAX);
            box->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
            box->setEnabled(false);
            x += 130;
        }
        window.resize(x + 20, 41);
    }

    bool drawTheSame()
    {
        const QImage expected = lineEdit.grab().toImage();
        const QImage actual = displayLineEdit.grab().toImage();
        if (actual == expected && actual.devicePixelRatio() == expected.devicePixelRatio())
            return true;
        qWarning("%s", qPrintable(differences(expected, actual)));
        return false;
    }

    // Qt can lay a text out differently the first time than every time after: a fallback face
    // loaded partway through serves the later characters it could draw, not the earlier ones.
    // The line edit is given the text again, so that it shows it as Qt settles on it.
    void setText(const QString &text)
    {
        lineEdit.setText(text);
        displayLineEdit.setText(text);
        lineEdit.setText(QString());
        lineEdit.setText(text);
    }
};

QString repeatedTo(const QString &pattern, qsizetype length)
{
    return pattern.repeated(length / pattern.size() + 1).left(length);
}

// In code order, with the user-defined codes that come out as private-use characters.
QString everyBig5Character()
{
    QByteArray codes;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail <= 0x7E || trail >= 0xA1)
                codes.append(char(lead)).append(char(trail));
        }
    }
    return QStringDecoder("Big5").decode(codes);
}

} // namespace

class DisplayLineEditTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void drawsAsALineEditDraws_data();
    void drawsAsALineEditDraws();
    void drawsAsALineEditDrawsAtEveryWidth_data();
    void drawsAsALineEditDrawsAtEveryWidth();
    void holdsAndReadsOutTheWholeText();
};

void DisplayLineEditTest::initTestCase()
{
    substituteTextFontWhereMissing();
}

// The text drawn, and the picture compared, after each setText() in turn.
void DisplayLineEditTest::drawsAsALineEditDraws_data()
{
    QTest::addColumn<QStringList>("texts");

    // In this font ASCII is 8 pixels a character and Chinese 16; the private-use characters,
    // Big5's user-defined codes, come from another face with fractional advances and a taller
    // ascent.
    const QString chinese = QStringLiteral("序列埠傳送接收資料清除結束中文測試");
    const QString mixed = QStringLiteral("溫度 23.5℃，濕度 61%；");
    const QString otherFace = QStringLiteral("\uF400x\uEF01中\uF402ab\uEF19");
    QStringList tabbed;
    for (int length = 1000; length < 1010; ++length)
        tabbed << repeatedTo(QStringLiteral("0123456789\t\x01\r\nABCDEFGHIJ中\t\t"), length);

    QTest::newRow("empty") << QStringList{QString()};
    QTest::newRow("fits") << QStringList{QStringLiteral("&h41")};
    QTest::newRow("long ASCII") << QStringList{
            repeatedTo(QStringLiteral("0123456789ABCDEF"), 1001)};
    QTest::newRow("long Chinese, a glyph across the left edge") << QStringList{chinese.repeated(7)};
    QTest::newRow("long Chinese, a glyph just inside")
            << QStringList{QStringLiteral("x") + chinese.repeated(7)};
    QTest::newRow("long mixed") << QStringList{repeatedTo(mixed, 5003)};
    QTest::newRow("tabs and control characters") << tabbed;
    QTest::newRow("another face in view") << QStringList{
            repeatedTo(otherFace, 501), repeatedTo(otherFace, 502), repeatedTo(otherFace, 503)};
    QTest::newRow("another face past the left edge")
            << QStringList{QStringLiteral("\uF400") + QString(40, u'x')};
    // Every character a Big5 device can send, then a tab, whose stops count from the start of the
    // text: an advance unlike Qt's layout moves what follows the tab against what comes before it.
    QTest::newRow("all of Big5, then a tab")
            << QStringList{everyBig5Character() + QStringLiteral("ab\tc")};
    QTest::newRow("past the first checkpoints") << QStringList{repeatedTo(mixed, 300000)};
    // QLineEdit scrolls a new text from where it left the last one.
    QTest::newRow("longer, then shorter, then fitting, then empty")
            << QStringList{chinese.repeated(3),        chinese.repeated(9),  chinese.repeated(5),
                           chinese.repeated(5) + u'x', QStringLiteral("41"), QString()};
    QTest::newRow("long, then a little shorter")
            << QStringList{QString(40, u'x'), QString(39, u'x'), QString(38, u'x')};
}

void DisplayLineEditTest::drawsAsALineEditDraws()
{
    QFETCH(QStringList, texts);

    BoxesSideBySide boxes;
    boxes.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&boxes.window));
    for (const QString &text : texts) {
        boxes.setText(text);
        QVERIFY2(boxes.drawTheSame(), qPrintable(QStringLiteral("%1 characters").arg(text.size())));
    }
}

// The box narrowed a pixel at a time, from wider than the text to narrower, passes the width at
// which the text just fits.
void DisplayLineEditTest::drawsAsALineEditDrawsAtEveryWidth_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("ASCII") << QStringLiteral("&h0123456789AB");
    QTest::newRow("Chinese") << QStringLiteral("序列埠傳送接收");
    QTest::newRow("Chinese after ASCII") << QStringLiteral("x序列埠傳送接收");
    QTest::newRow("fractional advances") << QStringLiteral("\uF400x\uEF01中\uF402ab\uEF19xyz");
}

void DisplayLineEditTest::drawsAsALineEditDrawsAtEveryWidth()
{
    QFETCH(QString, text);

    BoxesSideBySide boxes;
    boxes.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&boxes.window));
    boxes.setText(text);
    for (int width = 140; width > 90; --width) {
        boxes.lineEdit.resize(width, 25);
        boxes.displayLineEdit.resize(width, 25);
        QVERIFY2(boxes.drawTheSame(), qPrintable(QStringLiteral("%1 pixels wide").arg(width)));
    }
}

// What setText() gives, text() and a screen reader give back whole, past QLineEdit's default
// limit and with the characters QLineEdit draws as spaces.
void DisplayLineEditTest::holdsAndReadsOutTheWholeText()
{
    BoxesSideBySide boxes;
    const QString text = repeatedTo(QStringLiteral("收到\t\r\n\0data "), 4 * 1024 * 1024);
    boxes.setText(text);
    QCOMPARE(boxes.displayLineEdit.text(), text);
    QCOMPARE(boxes.displayLineEdit.property("text").toString(), text);

    QAccessibleInterface *shown = QAccessible::queryAccessibleInterface(&boxes.displayLineEdit);
    QAccessibleInterface *plain = QAccessible::queryAccessibleInterface(&boxes.lineEdit);
    QVERIFY(shown);
    QVERIFY(shown->text(QAccessible::Value) == text);
    QCOMPARE(shown->role(), plain->role());
    QCOMPARE(shown->text(QAccessible::Name), plain->text(QAccessible::Name));
    QCOMPARE(shown->state(), plain->state());
}

QTEST_MAIN(DisplayLineEditTest)
#include "tst_displaylineedit.moc"
