// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#include "displaylineedit.h"
#include "textcodec.h"
#include "textfont.h"

#include <QAccessible>
#include <QApplication>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>

#include <climits>
#include <memory>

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

// Both boxes set up as the receive box is: its size, font and alignment, disabled and unlimited,
// in the given style.
struct BoxesSideBySide
{
    std::unique_ptr<QStyle> style;
    QWidget window;
    QLineEdit lineEdit{&window};
    DisplayLineEdit displayLineEdit{&window};

    explicit BoxesSideBySide(const QString &styleName = QStringLiteral("Fusion"))
        : style(QStyleFactory::create(styleName))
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
            box->setStyle(style.get());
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

// Bytes as the program shows them when they arrive in one piece.
QString received(const QByteArray &bytes)
{
    return TextCodec("Big5").decode(bytes);
}

// What a device at the wrong speed sends: any byte at all.
QStringList randomTexts(int count, qsizetype length)
{
    QRandomGenerator random(20261217);
    QStringList texts;
    for (int text = 0; text < count; ++text) {
        QByteArray bytes(length, Qt::Uninitialized);
        random.fillRange(reinterpret_cast<quint32 *>(bytes.data()), length / 4);
        texts << received(bytes);
    }
    return texts;
}

// Each case once in each style the program may be shown in.
const char *const styles[] = {"Fusion", "Windows"};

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
    QTest::addColumn<QString>("style");
    QTest::addColumn<QStringList>("texts");
    const auto newRow = [](const char *name, const QStringList &texts) {
        for (const char *style : styles)
            QTest::addRow("%s, %s", style, name) << QString::fromLatin1(style) << texts;
    };

    // In this font ASCII is 8 pixels a character and Chinese 16; the private-use characters,
    // Big5's user-defined codes, come from another face with fractional advances and a taller
    // ascent.
    const QString chinese = QStringLiteral("序列埠傳送接收資料清除結束中文測試");
    const QString mixed = QStringLiteral("溫度 23.5℃，濕度 61%；");
    const QString otherFace = QStringLiteral("\uF400x\uEF01中\uF402ab\uEF19");
    QStringList tabbed;
    for (int length = 1000; length < 1010; ++length)
        tabbed << repeatedTo(QStringLiteral("0123456789\t\x01\r\nABCDEFGHIJ中\t\t"), length);

    newRow("empty", {QString()});
    newRow("fits", {QStringLiteral("&h41")});
    newRow("long ASCII", {repeatedTo(QStringLiteral("0123456789ABCDEF"), 1001)});
    newRow("long Chinese, a glyph across the left edge", {chinese.repeated(7)});
    newRow("long Chinese, a glyph just inside", {QStringLiteral("x") + chinese.repeated(7)});
    newRow("long mixed", {repeatedTo(mixed, 5003)});
    newRow("tabs and control characters", tabbed);
    newRow("another face in view",
           {repeatedTo(otherFace, 501), repeatedTo(otherFace, 502), repeatedTo(otherFace, 503)});
    newRow("another face past the left edge", {QStringLiteral("\uF400") + QString(40, u'x')});
    // Every character a Big5 device can send, then a tab, whose stops count from the start of the
    // text: an advance unlike Qt's layout moves what follows the tab against what comes before it.
    newRow("all of Big5, then a tab", {everyBig5Character() + QStringLiteral("ab\tc")});
    newRow("past the first checkpoints", {repeatedTo(mixed, 300000)});
    // QLineEdit scrolls a new text from where it left the last one.
    newRow("longer, then shorter, then fitting, then empty",
           {chinese.repeated(3), chinese.repeated(9), chinese.repeated(5),
            chinese.repeated(5) + u'x', QStringLiteral("41"), QString()});
    newRow("long, then a little shorter",
           {QString(40, u'x'), QString(39, u'x'), QString(38, u'x')});
    // Where each character starts is found again for a new text: the second, narrower one drawn
    // from where the first one's characters started shows the wrong part.
    newRow("a long text after a long text",
           {repeatedTo(QStringLiteral("0123456789"), 3000), repeatedTo(chinese, 2000)});

    // Which face draws a character, and so its width, can change as other texts load faces.
    const QString eighty = received(QByteArray(40, '\x80') + "END");
    newRow("0x80 bytes and END, then 0xFF, then the first again",
           {eighty, received("\xFF"), eighty});
    newRow("0x80 bytes and END, then U+F8F8, then the first again",
           {eighty, QStringLiteral("\uF8F8"), eighty});
    newRow("0x80 bytes and END, then all of Big5, then the first again",
           {eighty, everyBig5Character(), eighty});
    newRow("U+0080 amid Chinese", {received("\xFF"), repeatedTo(chinese + QChar(0x80), 300)});
    newRow("random bytes, one text after another", randomTexts(25, 4096));
    newRow("all of Big5 after 0xFF", {received("\xFF"), everyBig5Character()});
    // QLineEdit scrolls by the width of the ink, which U+FFFD's reaches past its advance.
    newRow("ending in U+FFFD",
           {received("&h41\xA3\xFE"), repeatedTo(chinese, 300) + received("\xFF"),
            repeatedTo(QStringLiteral("0123456789"), 299) + QChar(0xFFFD)});
}

void DisplayLineEditTest::drawsAsALineEditDraws()
{
    QFETCH(QString, style);
    QFETCH(QStringList, texts);

    BoxesSideBySide boxes(style);
    boxes.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&boxes.window));
    for (const QString &text : texts) {
        boxes.setText(text);
        QVERIFY2(boxes.drawTheSame(),
                 qPrintable(QStringLiteral("text %1, %2 characters")
                                    .arg(&text - texts.data())
                                    .arg(text.size())));
    }
}

// The box narrowed a pixel at a time, from wider than the text to narrower, passes the width at
// which the text just fits.
// A glyph whose ink reaches past its advance crosses the left edge at some width.
void DisplayLineEditTest::drawsAsALineEditDrawsAtEveryWidth_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<QString>("text");

    for (const char *style : styles) {
        const QString name = QString::fromLatin1(style);
        QTest::addRow("%s, ASCII", style) << name << QStringLiteral("&h0123456789AB");
        QTest::addRow("%s, Chinese", style) << name << QStringLiteral("序列埠傳送接收");
        QTest::addRow("%s, Chinese after ASCII", style)
                << name << QStringLiteral("x序列埠傳送接收");
        QTest::addRow("%s, fractional advances", style)
                << name << QStringLiteral("\uF400x\uEF01中\uF402ab\uEF19xyz");
        QTest::addRow("%s, ending in U+FFFD", style) << name << QStringLiteral("&h41\uFFFD");
    }
}

void DisplayLineEditTest::drawsAsALineEditDrawsAtEveryWidth()
{
    QFETCH(QString, style);
    QFETCH(QString, text);

    BoxesSideBySide boxes(style);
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
