// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#include "form1.h"
#include "pseudoterminal.h"
#include "settingsfor.h"
#include "textboxaccessible.h"
#include "textfont.h"

#include <QAccessible>
#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImageReader>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include <climits>
#include <memory>
#include <vector>

namespace {

// The face, size and style the labels and text boxes are drawn with, in a form that shows the
// difference when a comparison fails.
QString describe(const QFont &font)
{
    // Text in the form "新細明體 12pt weight 400". A font sized in pixels has no point size, and
    // pointSizeF() then gives -1, so it would read "-1pt" and fail the comparison.
    QStringList parts{font.family(), QStringLiteral("%1pt").arg(font.pointSizeF()),
                      QStringLiteral("weight %1").arg(font.weight())};
    // Style words are added only when set, so a plain font gives exactly three parts and a stray
    // italic or underline shows as an extra word.
    if (font.italic())
        parts << QStringLiteral("italic");
    if (font.underline())
        parts << QStringLiteral("underline");
    if (font.strikeOut())
        parts << QStringLiteral("strike-out");
    return parts.join(u' ');
}

QString describe(const QRect &rect)
{
    return QStringLiteral("%1,%2 %3x%4")
            .arg(rect.x())
            .arg(rect.y())
            .arg(rect.width())
            .arg(rect.height());
}

QWidget *control(const Form1 &form, const char *name)
{
    // Searches all levels below the form and gives null when no child has that object name, so
    // callers check the result before using it.
    return form.findChild<QWidget *>(QLatin1String(name));
}

QString focusedName()
{
    // There is no focus widget while none of the application's windows is active. The placeholder
    // turns that into a readable mismatch instead of a null dereference.
    const QWidget *focused = QApplication::focusWidget();
    return focused ? focused->objectName() : QStringLiteral("(nothing)");
}

// The window on a pseudo-terminal, never on the machine's own port.
struct ShownForm
{
    // Must stay declared before `form`: members are built in this order, and the form's settings
    // need the slave path. Destruction runs in reverse, so the line outlives the form.
    PseudoTerminal line;
    Form1 form{settingsFor(line.slavePath())};

    // Shown and active, so that keys and clicks reach it.
    bool show()
    {
        form.show();
        form.activateWindow();
        // False when the window does not become active in time. Tests of focus, keys or visibility
        // have to check this first; tests that only read properties can do without it.
        return QTest::qWaitForWindowActive(&form);
    }
};

// Where a picture of the button with its caption differs from one without: the caption's ink, in
// the button's own pixels.
QRect captionInk(QPushButton &button)
{
    const QImage withCaption = button.grab().toImage();
    const QString caption = button.text();
    button.setText(QString());
    const QImage without = button.grab().toImage();
    button.setText(caption);
    QRect ink;
    for (int y = 0; y < withCaption.height(); ++y) {
        for (int x = 0; x < withCaption.width(); ++x) {
            if (withCaption.pixel(x, y) != without.pixel(x, y))
                ink |= QRect(x, y, 1, 1);
        }
    }
    return ink;
}

} // namespace

class LayoutTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void windowHasItsCaptionAndClientSize();
    void controlsAreAsDrawn_data();
    void controlsAreAsDrawn();
    void buttonCaptionsFitInsideTheirFrames_data();
    void buttonCaptionsFitInsideTheirFrames();
    void textFontResolvesToAMingFace_data();
    void textFontResolvesToAMingFace();
    void nothingMovesWhenTheWindowIsResized_data();
    void nothingMovesWhenTheWindowIsResized();
    void textBoxesAreNamedByTheirLabels_data();
    void textBoxesAreNamedByTheirLabels();
    void textBoxesHaveNoLengthLimit_data();
    void textBoxesHaveNoLengthLimit();
    void tabWalksTheChainFromTheSendBox_data();
    void tabWalksTheChainFromTheSendBox();
    void clickingLeavesTheFocusAlone_data();
    void clickingLeavesTheFocusAlone();
    void keysInTheSendBoxPressNoButton_data();
    void keysInTheSendBoxPressNoButton();
    void windowIconHasBothDrawnSizes();
    void windowsIconHoldsTheSameImages();
    void drawsAtTheScreensDensity();
};

void LayoutTest::initTestCase()
{
    // Runs once ahead of the tests, so the substitution is in place before any form is built and
    // its fonts are resolved.
    substituteTextFontWhereMissing();
}

void LayoutTest::windowHasItsCaptionAndClientSize()
{
    ShownForm shown;
    QVERIFY(shown.show());
    QCOMPARE(shown.form.windowTitle(), QStringLiteral("Form1"));
    QCOMPARE(shown.form.size(), QSize(266, 148));
    // These are Qt's own defaults for a widget without size limits. A fixed size, or a layout that
    // imposes a minimum, would change one of them.
    QCOMPARE(shown.form.minimumSize(), QSize(0, 0));
    QCOMPARE(shown.form.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
}

// The row names are also the object names: the test looks its widget up by the current tag, so a
// row can't be renamed on its own.
void LayoutTest::controlsAreAsDrawn_data()
{
    QTest::addColumn<QByteArray>("className");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("font");
    QTest::addColumn<QVariant>("alignment");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<Qt::FocusPolicy>("focusPolicy");

    const QString textFont = QStringLiteral("新細明體 12pt weight 400");
    // Asked of the application, since the button font depends on platform and style, while the
    // text font is spelled out and must match everywhere.
    const QString buttonFont = describe(QApplication::font("QPushButton"));
    const QVariant left = QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignTop));
    const QVariant right = QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    // An invalid QVariant is what reading the "alignment" property gives on a QPushButton, which
    // has no such property.
    const QVariant none;

    QTest::newRow("Label1") << QByteArray("QLabel") << QRect(8, 8, 81, 17) << "待傳送資料"
                            << textFont << left << true << Qt::NoFocus;
    QTest::newRow("Text1") << QByteArray("QLineEdit") << QRect(8, 32, 113, 25) << "" << textFont
                           << right << true << Qt::StrongFocus;
    QTest::newRow("Label2") << QByteArray("QLabel") << QRect(8, 72, 81, 17) << "已接收資料"
                            << textFont << left << true << Qt::NoFocus;
    // Disabled but still with a strong focus policy: the two are independent in Qt, and it is the
    // disabled state that keeps Text2 out of the Tab order.
    QTest::newRow("Text2") << QByteArray("QLineEdit") << QRect(8, 104, 113, 25) << "" << textFont
                           << right << false << Qt::StrongFocus;
    QTest::newRow("Command1") << QByteArray("QPushButton") << QRect(176, 8, 65, 25) << "傳送資料"
                              << buttonFont << none << true << Qt::StrongFocus;
    QTest::newRow("Command2") << QByteArray("QPushButton") << QRect(176, 40, 65, 25) << "接收資料"
                              << buttonFont << none << true << Qt::StrongFocus;
    QTest::newRow("Command3") << QByteArray("QPushButton") << QRect(176, 72, 65, 25) << "清除"
                              << buttonFont << none << true << Qt::StrongFocus;
    QTest::newRow("Command4") << QByteArray("QPushButton") << QRect(176, 104, 65, 25) << "結束"
                              << buttonFont << none << true << Qt::StrongFocus;
}

void LayoutTest::controlsAreAsDrawn()
{
    QFETCH(QByteArray, className);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(QString, font);
    QFETCH(QVariant, alignment);
    QFETCH(bool, enabled);
    QFETCH(Qt::FocusPolicy, focusPolicy);

    ShownForm shown;
    QVERIFY(shown.show());
    const QWidget *widget = control(shown.form, QTest::currentDataTag());
    QVERIFY(widget);
    // Compares the exact class, so a subclass with its own Q_OBJECT would fail here.
    QCOMPARE(QByteArray(widget->metaObject()->className()), className);
    QCOMPARE(widget->parentWidget(), &shown.form);
    QCOMPARE(widget->geometry(), geometry);
    // Read by property name, so that the same line serves labels, line edits and buttons without a
    // cast.
    QCOMPARE(widget->property("text").toString(), text);
    // This is the font as requested, which keeps its family name even where another face is
    // substituted. The face really drawn is checked in textFontResolvesToAMingFace().
    QCOMPARE(describe(widget->font()), font);
    QCOMPARE(widget->property("alignment"), alignment);
    QCOMPARE(widget->isEnabled(), enabled);
    QCOMPARE(widget->focusPolicy(), focusPolicy);
    QVERIFY(widget->isVisible());
}

void LayoutTest::buttonCaptionsFitInsideTheirFrames_data()
{
    QTest::addColumn<qreal>("desktopPoints");
    QTest::addColumn<bool>("fitsAsItIs");

    QTest::newRow("9 pt, Qt's default") << 9.0 << true;
    QTest::newRow("10 pt, Plasma's default") << 10.0 << true;
    QTest::newRow("11 pt, GNOME's default") << 11.0 << true;
    QTest::newRow("12 pt") << 12.0 << false;
    QTest::newRow("14 pt") << 14.0 << false;
    QTest::newRow("20 pt") << 20.0 << false;
}

// The buttons keep their size whatever the desktop's font: the caption is drawn no larger than
// fits inside the frame, in the desktop's face, and at the desktop's size where that fits.
void LayoutTest::buttonCaptionsFitInsideTheirFrames()
{
    QFETCH(qreal, desktopPoints);
    QFETCH(bool, fitsAsItIs);

    const QFont defaultFont = QApplication::font();
    QFont desktopFont = defaultFont;
    desktopFont.setPointSizeF(desktopPoints);
    QApplication::setFont(desktopFont);
    const auto restoreFont = qScopeGuard([&] { QApplication::setFont(defaultFont); });
    ShownForm shown;
    QVERIFY(shown.show());

    for (const char *name : {"Command1", "Command2", "Command3", "Command4"}) {
        auto *button = shown.form.findChild<QPushButton *>(QLatin1String(name));
        QVERIFY(button);
        QCOMPARE(button->size(), QSize(65, 25));
        QCOMPARE(QFontInfo(button->font()).family(), QFontInfo(desktopFont).family());
        QStyleOptionButton option;
        option.initFrom(button);
        const QRect inside =
                button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        const qreal scale = button->devicePixelRatioF();
        // The style cuts a caption off where it stops drawing it: a caption that reaches that
        // edge has been cut, or touches the frame.
        const QRect insideInPixels =
                QRect(qRound(inside.x() * scale), qRound(inside.y() * scale),
                      qRound(inside.width() * scale), qRound(inside.height() * scale))
                        .adjusted(1, 1, -1, -1);
        const QRect ink = captionInk(*button);
        QVERIFY2(!ink.isEmpty(), name);
        QVERIFY2(insideInPixels.contains(ink),
                 qPrintable(QStringLiteral("%1: the caption's ink %2 reaches the edge of %3")
                                    .arg(QLatin1String(name), describe(ink),
                                         describe(insideInPixels))));
        if (fitsAsItIs)
            QCOMPARE(button->font().pointSizeF(), desktopPoints);
    }
}

void LayoutTest::textFontResolvesToAMingFace_data()
{
    QTest::addColumn<QString>("caption");

    QTest::newRow("Label1") << "待傳送資料";
    // An empty caption leaves the per-character loop nothing to do, so for the text boxes just the
    // family and the pixel size are checked.
    QTest::newRow("Text1") << "";
    QTest::newRow("Label2") << "已接收資料";
    QTest::newRow("Text2") << "";
}

void LayoutTest::textFontResolvesToAMingFace()
{
    QFETCH(QString, caption);

    ShownForm shown;
    const QWidget *widget = control(shown.form, QTest::currentDataTag());
    QVERIFY(widget);
    const QFontInfo resolved(widget->font());
    // families() lists installed fonts, not substitutions, so it tells which of the two faces to
    // expect on this machine.
    const QString face = QFontDatabase::families().contains(QStringLiteral("新細明體"))
            ? QStringLiteral("新細明體")
            : QStringLiteral("AR PL UMing TW");
    QCOMPARE(resolved.family(), face);
    // 12 points at 96 dots per inch: 12 * 96 / 72 = 16.
    QCOMPARE(resolved.pixelSize(), 16);

    // Every character comes from the Ming face itself, none from a fallback face.
    const QFontMetrics metrics(widget->font());
    // Goes by UTF-16 unit. That is enough while the captions hold no surrogate pairs; half a pair
    // would not be found in the font.
    for (const QChar character : caption)
        QVERIFY2(metrics.inFont(character), qPrintable(QString(character)));
}

void LayoutTest::nothingMovesWhenTheWindowIsResized_data()
{
    QTest::addColumn<QSize>("size");

    QTest::newRow("larger") << QSize(480, 320);
    // The buttons start at x = 176, beyond a width of 120, so anything that tried to keep them in
    // view would have to move them.
    QTest::newRow("smaller than the controls") << QSize(120, 60);
}

void LayoutTest::nothingMovesWhenTheWindowIsResized()
{
    QFETCH(QSize, size);

    ShownForm shown;
    QVERIFY(shown.show());
    // Direct children only, so that every geometry is in the form's own coordinates and parts
    // inside a control are left out.
    const QList<QWidget *> controls =
            shown.form.findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    QList<QRect> before;
    for (const QWidget *widget : controls)
        before << widget->geometry();

    shown.form.resize(size);
    // The window system may apply a resize later, so the size is polled. The events are then
    // processed to let any pending layout work happen before the positions are compared.
    QTRY_COMPARE(shown.form.size(), size);
    QCoreApplication::processEvents();
    for (qsizetype i = 0; i < controls.size(); ++i)
        QCOMPARE(controls[i]->geometry(), before[i]);
}

void LayoutTest::textBoxesAreNamedByTheirLabels_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("name");

    QTest::newRow("send box") << "Text1"
                              << "待傳送資料";
    QTest::newRow("receive box") << "Text2"
                                 << "已接收資料";
}

// What a screen reader announces on reaching the box, which would otherwise be "text" alone; and
// both boxes answer a screen reader through the program's own interface, not QLineEdit's, whose
// search for a word can hang the program.
void LayoutTest::textBoxesAreNamedByTheirLabels()
{
    QFETCH(QString, box);
    QFETCH(QString, name);

    ShownForm shown;
    QAccessibleInterface *accessible =
            QAccessible::queryAccessibleInterface(shown.form.findChild<QLineEdit *>(box));
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Name), name);
    QCOMPARE(accessible->role(), QAccessible::EditableText);
    QVERIFY(dynamic_cast<TextBoxAccessible *>(accessible));
}

void LayoutTest::textBoxesHaveNoLengthLimit_data()
{
    QTest::addColumn<QString>("name");

    QTest::newRow("send box") << "Text1";
    QTest::newRow("receive box") << "Text2";
}

void LayoutTest::textBoxesHaveNoLengthLimit()
{
    QFETCH(QString, name);

    ShownForm shown;
    auto *box = shown.form.findChild<QLineEdit *>(name);
    QVERIFY(box);
    QCOMPARE(box->maxLength(), INT_MAX);
    // Past QLineEdit's default cap of 32767 characters.
    const QString longText(100000, u'字');
    // setText() cuts its text to maxLength, so getting all 100000 characters back shows that the
    // limit is gone in practice too.
    box->setText(longText);
    QCOMPARE(box->text(), longText);
}

void LayoutTest::tabWalksTheChainFromTheSendBox_data()
{
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QStringList>("stops");

    // Text2 is missing from both lists because a disabled widget is skipped. Five presses visit
    // the four buttons and come back to Text1, which shows that the chain closes.
    QTest::newRow("Tab") << Qt::KeyboardModifiers()
                         << QStringList{"Command1", "Command2", "Command3", "Command4", "Text1"};
    QTest::newRow("Shift+Tab") << Qt::KeyboardModifiers(Qt::ShiftModifier)
                               << QStringList{"Command4", "Command3", "Command2", "Command1",
                                              "Text1"};
}

void LayoutTest::tabWalksTheChainFromTheSendBox()
{
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QStringList, stops);

    ShownForm shown;
    QVERIFY(shown.show());
    QCOMPARE(focusedName(), QStringLiteral("Text1"));

    QStringList visited;
    for (qsizetype i = 0; i < stops.size(); ++i) {
        // Each press goes to whichever widget the previous one focused. The stops are collected
        // and compared at the end, so a failure can be read against the whole walk.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, modifiers);
        visited << focusedName();
    }
    QCOMPARE(visited, stops);
}

void LayoutTest::clickingLeavesTheFocusAlone_data()
{
    QTest::addColumn<QString>("name");

    // The rows refuse focus for different reasons: the labels have no focus policy, while Text2
    // has one but is disabled.
    QTest::newRow("first label") << "Label1";
    QTest::newRow("second label") << "Label2";
    QTest::newRow("disabled receive box") << "Text2";
}

void LayoutTest::clickingLeavesTheFocusAlone()
{
    QFETCH(QString, name);

    ShownForm shown;
    QVERIFY(shown.show());
    auto *widget = shown.form.findChild<QWidget *>(name);
    QVERIFY(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    QCOMPARE(focusedName(), QStringLiteral("Text1"));
}

void LayoutTest::keysInTheSendBoxPressNoButton_data()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");

    // In a QDialog, Return and Enter press the default button and Escape closes the dialog. These
    // rows check that the form has no such shortcuts.
    QTest::newRow("Return") << Qt::Key_Return << Qt::KeyboardModifiers();
    QTest::newRow("keypad Enter") << Qt::Key_Enter << Qt::KeyboardModifiers(Qt::KeypadModifier);
    QTest::newRow("Escape") << Qt::Key_Escape << Qt::KeyboardModifiers();
}

void LayoutTest::keysInTheSendBoxPressNoButton()
{
    QFETCH(Qt::Key, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);

    ShownForm shown;
    QVERIFY(shown.form.load());
    QVERIFY(shown.show());
    std::vector<std::unique_ptr<QSignalSpy>> clicks;
    // QSignalSpy can be neither copied nor moved, so the vector holds pointers to the spies.
    for (const QPushButton *button : shown.form.findChildren<QPushButton *>())
        clicks.push_back(std::make_unique<QSignalSpy>(button, &QPushButton::clicked));
    // With no buttons found, the loop over the spies would pass without having checked anything.
    QCOMPARE(clicks.size(), size_t(4));

    auto *sendBox = shown.form.findChild<QLineEdit *>(QStringLiteral("Text1"));
    QTest::keyClicks(sendBox, QStringLiteral("41"));
    QTest::keyClick(sendBox, key, modifiers);
    QCoreApplication::processEvents();
    for (const auto &spy : clicks)
        QCOMPARE(spy->count(), 0);
    // The window must have survived Escape, and the text must be as typed: the key neither closed
    // the form nor edited the box.
    QVERIFY(shown.form.isVisible());
    QCOMPARE(sendBox->text(), QStringLiteral("41"));

    // Whatever the key had sent would reach the line ahead of this.
    sendBox->setText(QStringLiteral("42"));
    QTest::mouseClick(shown.form.findChild<QPushButton *>(QStringLiteral("Command1")),
                      Qt::LeftButton);
    // The box text arrives behind "&h". Had the key sent the earlier text, these four bytes would
    // be "&h41" instead; the empty read after them shows that nothing followed.
    QCOMPARE(shown.line.read(4), QByteArray("&h42"));
    QCOMPARE(shown.line.readNow(), QByteArray());
}

void LayoutTest::windowIconHasBothDrawnSizes()
{
    ShownForm shown;
    const QList<QSize> sizes = shown.form.windowIcon().availableSizes();
    // Other sizes may be present as well; the full list is printed on failure.
    QVERIFY2(sizes.contains(QSize(16, 16)), qPrintable(QTest::toString(sizes)));
    QVERIFY2(sizes.contains(QSize(32, 32)), qPrintable(QTest::toString(sizes)));
}

// The .ico is for the Windows executable and is not built from the PNGs; a change to one set
// must reach the other.
void LayoutTest::windowsIconHoldsTheSameImages()
{
    QImageReader ico(QStringLiteral(ICON_DIRECTORY "/serial-text-exchange.ico"));
    QCOMPARE(ico.imageCount(), 2);
    QStringList sizesSeen;
    for (int i = 0; i < ico.imageCount(); ++i) {
        QVERIFY(ico.jumpToImage(i));
        // QImage equality also compares the format, so both sides are converted to one. Converting
        // a null image gives a null image, so a failed read is still caught below.
        const QImage fromIco = ico.read().convertToFormat(QImage::Format_ARGB32);
        QVERIFY2(!fromIco.isNull(), qPrintable(ico.errorString()));
        // The width picks the partner: a 16-pixel image is compared with
        // serial-text-exchange-16.png. A PNG that can't be loaded gives a null image and fails the
        // comparison.
        const QString png =
                QStringLiteral(ICON_DIRECTORY "/serial-text-exchange-%1.png").arg(fromIco.width());
        QCOMPARE(fromIco, QImage(png).convertToFormat(QImage::Format_ARGB32));
        sizesSeen << QString::number(fromIco.width());
    }
    // Sorting makes the order inside the .ico irrelevant, while the same size twice would give
    // "16", "16" and fail.
    sizesSeen.sort();
    QCOMPARE(sizesSeen, QStringList({"16", "32"}));
}

// Run once as is and once with QT_SCALE_FACTOR set: the figures above stay in device-independent
// pixels while the window is drawn with the screen's full number of pixels.
void LayoutTest::drawsAtTheScreensDensity()
{
    ShownForm shown;
    QVERIFY(shown.show());
    const qreal ratio = qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")).toDouble();
    // Qt multiplies the screen's own ratio by the scale factor, so this holds on a screen whose
    // own ratio is 1.
    QCOMPARE(shown.form.devicePixelRatioF(), ratio);
    const QPixmap drawn = shown.form.grab();
    // grab() gives a pixmap measured in device pixels: at a factor of 1.5 the 266 by 148 window
    // becomes 399 by 222.
    QCOMPARE(drawn.size(), QSize(qRound(266 * ratio), qRound(148 * ratio)));
}

QTEST_MAIN(LayoutTest)
#include "tst_layout.moc"
