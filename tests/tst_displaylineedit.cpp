// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

// The receive box against the QLineEdit it stands in for: what it draws, seen as the window shows
// it after the event loop has painted, and what a screen reader reads of it.
#include "codepage950bytes.h"
#include "displaylineedit.h"
#include "legibletext.h"
#include "textcodec.h"
#include "textfont.h"

#include <QAccessible>
#include <QApplication>
#include <QBackingStore>
#include <QLabel>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>

#include <climits>
#include <cmath>
#include <memory>

namespace {

constexpr int boxWidth = 113;
constexpr int boxHeight = 25;

// Set up as the program sets up the receive box.
void setUpAsTheReceiveBox(QLineEdit &box, int x)
{
    QFont textFont(QStringLiteral("新細明體"));
    textFont.setPointSize(12);
    box.setGeometry(x, 8, boxWidth, boxHeight);
    box.setFont(textFont);
    box.setMaxLength(INT_MAX);
    box.setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    box.setEnabled(false);
}

// A QLineEdit as the receive box draws its text: disabled, with the disabled text's colour made
// legible.
void setUpAsWhatTheReceiveBoxDraws(QLineEdit &lineEdit, int x)
{
    setUpAsTheReceiveBox(lineEdit, x);
    lineEdit.setPalette(withLegibleDisabledText(lineEdit.palette()));
}

// What the box draws of a text: all of it, or its last part.
QString drawnPartOf(const QString &text)
{
    DisplayLineEdit box;
    box.setText(text);
    return text.mid(box.drawnStart());
}

// A widget as its window shows it now, read from the window's backing store without painting it
// again: grab() would paint it afresh, and so hide a widget that failed to ask for a repaint.
// (QScreen::grabWindow() reads the same store, but on the offscreen platform only its first
// logical size of device pixels.)
QImage shownPicture(const QWidget &widget)
{
    const QWidget *window = widget.window();
    const QPaintDevice *store = window->backingStore()->paintDevice();
    if (store->devType() != QInternal::Image)
        return QImage();
    const auto *shown = static_cast<const QImage *>(store);
    const qreal scale = shown->devicePixelRatio();
    const QRect area(widget.mapTo(window, QPoint()), widget.size());
    return shown->copy(qRound(area.x() * scale), qRound(area.y() * scale),
                       qRound(area.width() * scale), qRound(area.height() * scale));
}

// Counts the paints a widget gets, to wait for the window to have painted it.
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

// The receive box, which is given each text in turn, and in a window of their own, made afresh
// for each text, a QLineEdit holding what the box should draw and a receive box that was given
// only that text. The box's window holds nothing else, so that nothing but the box's own request
// repaints it: a box that failed to ask keeps showing what it showed before. Boxes stand at
// multiples of 4 pixels, whole device pixels at every scale tested, so that their pictures can be
// compared pixel for pixel.
class Stage
{
public:
    Stage()
    {
        setUpAsTheReceiveBox(box, 8);
        window.resize(8 + 128, 8 + boxHeight + 8);
        others.resize(8 + 2 * 128, 8 + boxHeight + 8);
        window.show();
        others.show();
    }

    bool isExposed()
    {
        return QTest::qWaitForWindowExposed(&window) && QTest::qWaitForWindowExposed(&others);
    }

    // The box given the text, and the others made for it; true once their window has painted them.
    bool show(const QString &text)
    {
        // Qt can lay a text out differently the first time than every time after: a fallback face
        // loaded partway through serves the later characters it could draw, not the earlier ones.
        // Laid out once before, the text comes out in all the boxes as Qt settles on it.
        QLineEdit(drawnPartOf(text)).setFont(box.font());

        // Time passes between two receives: whatever the box still had to paint is painted before
        // the next text, which then shows only if it asks to be painted.
        QTest::qWait(20);
        const bool changes = text != box.text();
        const PaintCounter boxPaints(&box);
        box.setText(text);
        expected = std::make_unique<QLineEdit>(drawnPartOf(text), &others);
        setUpAsWhatTheReceiveBoxDraws(*expected, 8);
        alone = std::make_unique<DisplayLineEdit>(&others);
        setUpAsTheReceiveBox(*alone, 136);
        alone->show();
        alone->setText(text);
        const PaintCounter expectedPaints(expected.get());
        expected->show();
        const bool painted = QTest::qWaitFor([&] { return expectedPaints.paints > 0; });
        // A box given a new text has time to repaint; one that never asks keeps showing the last
        // text, which its picture then shows.
        if (changes) {
            [[maybe_unused]] const bool repainted =
                    QTest::qWaitFor([&] { return boxPaints.paints > 0; }, 1000);
        }
        return painted;
    }

    // Each box as its window shows it now, without painting it again.
    QImage boxPicture() const { return shownPicture(box); }
    QImage expectedPicture() const { return shownPicture(*expected); }
    QImage alonePicture() const { return shownPicture(*alone); }

    QWidget window;
    DisplayLineEdit box{&window};

private:
    QWidget others;
    std::unique_ptr<QLineEdit> expected;
    std::unique_ptr<DisplayLineEdit> alone;
};

// Where two pictures part, for the failure message; empty when they are the same.
QString differences(const QImage &expected, const QImage &actual)
{
    if (expected.isNull())
        return QStringLiteral("the window's backing store is not an image");
    if (actual.size() != expected.size())
        return QStringLiteral("the pictures differ in size");
    int count = 0;
    QPoint first;
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            if (expected.pixel(x, y) != actual.pixel(x, y) && count++ == 0)
                first = QPoint(x, y);
        }
    }
    if (count == 0)
        return QString();
    return QStringLiteral("%1 pixels differ, the first at %2,%3")
            .arg(count)
            .arg(first.x())
            .arg(first.y());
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

// In code order, with the user-defined codes that come out as private-use characters.
QString everyBig5Character()
{
    QByteArray codes;
    for (int lead = codepage950::firstLeadByte; lead <= codepage950::lastLeadByte; ++lead) {
        for (int trail = 0; trail <= 0xFF; ++trail) {
            if (codepage950::isTrailByte(uchar(trail)))
                codes.append(char(lead)).append(char(trail));
        }
    }
    QString characters = QStringDecoder("Big5").decode(codes);
    // The codes that are no character.
    return characters.remove(QChar::ReplacementCharacter);
}

// Contrast as the Web Content Accessibility Guidelines define it, from sRGB.
double contrast(const QColor &one, const QColor &other)
{
    const auto luminance = [](const QColor &colour) {
        const auto linear = [](double value) {
            return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF())
                + 0.0722 * linear(colour.blueF());
    };
    const double lighter = std::max(luminance(one), luminance(other));
    const double darker = std::min(luminance(one), luminance(other));
    return (lighter + 0.05) / (darker + 0.05);
}

// Each case once in each style the program may be shown in.
const char *const styles[] = {"Fusion", "Windows"};

const QString chinese = QStringLiteral("序列埠傳送接收資料清除結束中文測試");

// The receive box and a plain QLineEdit holding the same text, each named by a label, as a screen
// reader meets them.
struct BoxAndLineEdit
{
    QWidget window;
    QLabel boxLabel{QStringLiteral("已接收資料"), &window};
    QLabel lineEditLabel{QStringLiteral("比較"), &window};
    DisplayLineEdit box{&window};
    QLineEdit lineEdit{&window};

    BoxAndLineEdit()
    {
        setUpAsTheReceiveBox(box, 8);
        setUpAsTheReceiveBox(lineEdit, 136);
        boxLabel.setBuddy(&box);
        lineEditLabel.setBuddy(&lineEdit);
        window.resize(8 + 2 * 128, 41);
    }

    void setText(const QString &text)
    {
        box.setText(text);
        lineEdit.setText(text);
    }

    QAccessibleInterface *boxInterface() const
    {
        return QAccessible::queryAccessibleInterface(const_cast<DisplayLineEdit *>(&box));
    }
    QAccessibleInterface *lineEditInterface() const
    {
        return QAccessible::queryAccessibleInterface(const_cast<QLineEdit *>(&lineEdit));
    }
};

// What a screen reader is told of a text box, told apart by the box it comes from.
struct Told
{
    QObject *box = nullptr;
    bool isLineEdit = false;
    QAccessible::Event type = QAccessible::InvalidEvent;
    QString removed;
    QString inserted;
    int position = -1;
    int cursor = -1;
};

QList<Told> &toldSoFar()
{
    static QList<Told> told;
    return told;
}

void noteWhatIsTold(QAccessibleEvent *event)
{
    Told told;
    told.box = event->object();
    told.isLineEdit = qobject_cast<QLineEdit *>(event->object()) != nullptr;
    told.type = event->type();
    switch (event->type()) {
    case QAccessible::TextInserted: {
        const auto *inserted = static_cast<QAccessibleTextInsertEvent *>(event);
        told.inserted = inserted->textInserted();
        told.position = inserted->changePosition();
        told.cursor = inserted->cursorPosition();
        break;
    }
    case QAccessible::TextRemoved: {
        const auto *removed = static_cast<QAccessibleTextRemoveEvent *>(event);
        told.removed = removed->textRemoved();
        told.position = removed->changePosition();
        told.cursor = removed->cursorPosition();
        break;
    }
    case QAccessible::TextUpdated: {
        const auto *updated = static_cast<QAccessibleTextUpdateEvent *>(event);
        told.removed = updated->textRemoved();
        told.inserted = updated->textInserted();
        told.position = updated->changePosition();
        told.cursor = updated->cursorPosition();
        break;
    }
    case QAccessible::TextCaretMoved:
        told.cursor = static_cast<QAccessibleTextCursorEvent *>(event)->cursorPosition();
        break;
    default:
        break;
    }
    toldSoFar() << told;
}

// What was told of one box, in order, without naming the box.
QStringList toldOf(const QObject *box)
{
    QStringList told;
    for (const Told &event : toldSoFar()) {
        if (event.box == box)
            told << QStringLiteral("%1 at %2, cursor %3: -\"%4\" +\"%5\"")
                            .arg(event.type)
                            .arg(event.position)
                            .arg(event.cursor)
                            .arg(event.removed, event.inserted);
    }
    return told;
}

} // namespace

class DisplayLineEditTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void drawsAsALineEditHoldingItsEnd_data();
    void drawsAsALineEditHoldingItsEnd();
    void drawsAsALineEditAtEveryWidth_data();
    void drawsAsALineEditAtEveryWidth();
    void paintsOnceForEachText();
    void disabledTextIsMadeLegible_data();
    void disabledTextIsMadeLegible();
    void holdsTheWholeText();
    void tellsAScreenReaderOfEachNewText();
};

void DisplayLineEditTest::initTestCase()
{
    substituteTextFontWhereMissing();
}

// Each text of a row given to the one box in turn, as receives give it; after each, the window's
// picture of the box is compared with a QLineEdit holding what it should draw, and with a box
// that was given only that text.
void DisplayLineEditTest::drawsAsALineEditHoldingItsEnd_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<QStringList>("texts");
    const auto newRow = [](const char *name, const QStringList &texts) {
        for (const char *style : styles)
            QTest::addRow("%s, %s", style, name) << QString::fromLatin1(style) << texts;
    };

    // A box that repainted only when the length of its text changed kept showing the last text.
    newRow("41 then 42", {QStringLiteral("&h41"), QStringLiteral("&h42")});
    newRow("ASCII, Chinese, ASCII",
           {QStringLiteral("&h41"), QStringLiteral("&h中文"), QStringLiteral("&h41")});
    newRow("three of a length in a row",
           {QStringLiteral("ab中"), QStringLiteral("ab文"), QStringLiteral("cd中")});
    newRow("cleared between",
           {QStringLiteral("&h41"), QString(), QStringLiteral("&h42"), QString(),
            QStringLiteral("&h中文")});
    // A model of the faces Qt picks drew later texts lower after these, or wider after 0xFF.
    newRow("U+FFE3, then single characters",
           {received("\xA1\xC3"), QStringLiteral("W"), QStringLiteral("\f"), QStringLiteral("\n"),
            QString(QChar(0)), QStringLiteral("~")});
    newRow("0xFF, then 0x80s", {received("\xFF"), received(QByteArray(40, '\x80') + "END")});
    newRow("tabs and control characters",
           {QStringLiteral("0123\t\x01\r\nAB中\t\tx"), QStringLiteral("\t"),
            repeatedTo(QStringLiteral("0123456789\t\x01\r\nABCDEFGHIJ中\t\t"), 1500)});
    newRow("longer, then shorter, then fitting, then empty",
           {chinese.repeated(3), chinese.repeated(9), chinese.repeated(5),
            chinese.repeated(5) + u'x', QStringLiteral("41"), QString()});
    newRow("long, then a little shorter",
           {QString(40, u'x'), QString(39, u'x'), QString(38, u'x')});
    newRow("longer than the part drawn",
           {repeatedTo(QStringLiteral("0123456789"), 300000), repeatedTo(chinese, 2000),
            QStringLiteral("&h41")});
    newRow("all of Big5, then a tab", {everyBig5Character() + QStringLiteral("ab\tc")});
    newRow("random bytes, one text after another", randomTexts(12, 4096));
    newRow("random bytes, short texts", randomTexts(12, 24));
}

void DisplayLineEditTest::drawsAsALineEditHoldingItsEnd()
{
    QFETCH(QString, style);
    QFETCH(QStringList, texts);

    QApplication::setStyle(QStyleFactory::create(style));
    Stage stage;
    QVERIFY(stage.isExposed());
    for (const QString &text : texts) {
        const QString which =
                QStringLiteral("text %1, %2 characters").arg(&text - texts.data()).arg(text.size());
        QVERIFY2(stage.show(text), qPrintable(which + QStringLiteral(": never painted")));
        const QImage shown = stage.boxPicture();
        QVERIFY2(differences(stage.expectedPicture(), shown).isEmpty(),
                 qPrintable(which + QStringLiteral(", against a QLineEdit: ")
                            + differences(stage.expectedPicture(), shown)));
        QVERIFY2(differences(stage.alonePicture(), shown).isEmpty(),
                 qPrintable(which + QStringLiteral(", against that text alone: ")
                            + differences(stage.alonePicture(), shown)));
    }
}

// The box narrowed a pixel at a time, from wider than the text to narrower, passes the width at
// which the text just fits, and where a glyph whose ink reaches past its advance crosses an edge.
void DisplayLineEditTest::drawsAsALineEditAtEveryWidth_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<QString>("text");

    for (const char *style : styles) {
        const QString name = QString::fromLatin1(style);
        QTest::addRow("%s, ASCII", style) << name << QStringLiteral("&h0123456789AB");
        QTest::addRow("%s, Chinese after ASCII", style)
                << name << QStringLiteral("x序列埠傳送接收");
        QTest::addRow("%s, fractional advances", style)
                << name << QStringLiteral("\uF400x\uEF01中\uF402ab\uEF19xyz");
        QTest::addRow("%s, ending in U+FFFD", style) << name << QStringLiteral("&h41\uFFFD");
    }
}

void DisplayLineEditTest::drawsAsALineEditAtEveryWidth()
{
    QFETCH(QString, style);
    QFETCH(QString, text);

    QApplication::setStyle(QStyleFactory::create(style));
    QWidget window;
    DisplayLineEdit box(&window);
    setUpAsTheReceiveBox(box, 8);
    box.setText(text);
    window.resize(8 + 2 * 128 + 40, 41);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    for (int width = 140; width > 90; --width) {
        box.resize(width, boxHeight);
        QLineEdit expected(text, &window);
        setUpAsWhatTheReceiveBoxDraws(expected, 164);
        expected.resize(width, boxHeight);
        const PaintCounter expectedPaints(&expected);
        expected.show();
        QVERIFY(QTest::qWaitFor([&] { return expectedPaints.paints > 0; }));

        const QString differing = differences(shownPicture(expected), shownPicture(box));
        QVERIFY2(differing.isEmpty(),
                 qPrintable(QStringLiteral("%1 pixels wide: ").arg(width) + differing));
    }
}

// Each new text is painted once. A box that let go of the old text's drawn part from inside its
// paint had that part's place marked to be painted again, and so painted every text twice.
void DisplayLineEditTest::paintsOnceForEachText()
{
    QWidget window;
    DisplayLineEdit box(&window);
    setUpAsTheReceiveBox(box, 8);
    window.resize(8 + 128, 41);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const PaintCounter paints(&box);
    // Whatever showing the window still had to paint.
    QTest::qWait(50);
    for (const QString &text : {QStringLiteral("&h41"), QStringLiteral("&h42"),
                                QStringLiteral("&h中文"), repeatedTo(chinese, 1000), QString()}) {
        const int before = paints.paints;
        box.setText(text);
        QVERIFY(QTest::qWaitFor([&] { return paints.paints > before; }));
        // A second paint is asked for by the first, and comes in the event loop's next rounds.
        QTest::qWait(50);
        QCOMPARE(paints.paints - before, 1);
    }
}

void DisplayLineEditTest::disabledTextIsMadeLegible_data()
{
    QTest::addColumn<QColor>("base");
    QTest::addColumn<QColor>("disabledText");
    QTest::addColumn<QColor>("normalText");

    QTest::newRow("Fusion's light palette")
            << QColor(0xefefef) << QColor(0xbebebe) << QColor(Qt::black);
    QTest::newRow("a dark palette") << QColor(0x31363b) << QColor(0x5e6871) << QColor(0xfcfcfc);
    QTest::newRow("legible already") << QColor(0xffffff) << QColor(0x303030) << QColor(Qt::black);
    QTest::newRow("normal text too faint as well")
            << QColor(0x404040) << QColor(0x505050) << QColor(0x707070);
}

// Whatever the theme's colours, the box's disabled text reads, at the 7:1 the colour is aimed at,
// and stays greyed: short of the normal text where that stands out more, and as it was where it
// read already.
void DisplayLineEditTest::disabledTextIsMadeLegible()
{
    QFETCH(QColor, base);
    QFETCH(QColor, disabledText);
    QFETCH(QColor, normalText);

    QPalette theme;
    theme.setColor(QPalette::Disabled, QPalette::Base, base);
    theme.setColor(QPalette::Disabled, QPalette::Text, disabledText);
    theme.setColor(QPalette::Active, QPalette::Text, normalText);
    const QColor chosen = withLegibleDisabledText(theme).color(QPalette::Disabled, QPalette::Text);
    QVERIFY2(contrast(chosen, base) >= 7,
             qPrintable(QStringLiteral("%1 on %2: %3:1")
                                .arg(chosen.name(), base.name())
                                .arg(contrast(chosen, base))));
    if (contrast(disabledText, base) >= 7)
        QCOMPARE(chosen, disabledText);
    if (contrast(normalText, base) > 7.5)
        QVERIFY(contrast(chosen, base) < contrast(normalText, base));
}

// What setText() gives, text() gives back whole, past QLineEdit's default limit and with the
// characters QLineEdit draws as spaces, but a NUL as that space; what is drawn starts on a whole
// character.
void DisplayLineEditTest::holdsTheWholeText()
{
    DisplayLineEdit box;
    box.setMaxLength(INT_MAX);
    const QString pattern = QStringLiteral("收到\t\r\n\0data ");
    box.setText(repeatedTo(pattern, 4 * 1024 * 1024));
    const QString text = repeatedTo(QString(pattern).replace(QChar(0), u' '), 4 * 1024 * 1024);
    QCOMPARE(box.text(), text);
    QCOMPARE(box.property("text").toString(), text);
    QCOMPARE(box.drawnStart(), text.size() - DisplayLineEdit::drawnLength);
    QCOMPARE(box.drawnPart().text(), text.right(DisplayLineEdit::drawnLength));

    // 𠀀 is a surrogate pair: drawn whole, or not at all when the cut falls between its halves.
    const QString pairFirst =
            QStringLiteral("𠀀") + QString(DisplayLineEdit::drawnLength - 2, u'x');
    box.setText(pairFirst);
    QCOMPARE(box.drawnPart().text(), pairFirst);
    box.setText(pairFirst + u'y');
    QCOMPARE(box.drawnStart(), 2);
    QCOMPARE(box.drawnPart().text(), pairFirst.mid(2) + u'y');
}

// On an AT-SPI bus (tests/on-accessibility-bus.sh), where Qt tells assistive technology of
// changes; elsewhere Qt keeps them to itself.
void DisplayLineEditTest::tellsAScreenReaderOfEachNewText()
{
    // Qt joins the bus a moment after it starts.
    if (QGuiApplication::platformName() != QLatin1String("xcb")
        || !QTest::qWaitFor([] { return QAccessible::isActive(); }, 5000))
        QSKIP("Qt tells no assistive technology of changes here: no AT-SPI bus; "
              "tests/on-accessibility-bus.sh runs this with one");

    BoxAndLineEdit boxes;
    boxes.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&boxes.window));
    toldSoFar().clear();
    const QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler(noteWhatIsTold);
    for (const QString &text : {QStringLiteral("&h41"), QStringLiteral("&h中文"),
                                repeatedTo(QStringLiteral("收到 data "), 5000), QString()}) {
        boxes.setText(text);
        QCoreApplication::processEvents();
    }
    QAccessible::installUpdateHandler(previous);

    const QStringList toldOfBox = toldOf(&boxes.box);
    QCOMPARE(toldOfBox, toldOf(&boxes.lineEdit));
    QVERIFY(toldOfBox.size() >= 4);
    // Nothing is told of the line edit that draws the box's text, which a reader cannot reach.
    for (const Told &told : toldSoFar())
        QVERIFY(!told.isLineEdit || told.box == &boxes.box || told.box == &boxes.lineEdit);
}

QTEST_MAIN(DisplayLineEditTest)
#include "tst_displaylineedit.moc"
