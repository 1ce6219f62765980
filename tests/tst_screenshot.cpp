// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

// Runs the real program under an X server (xvfb-run) on the loopback plug, sends 41 and receives it
// back, takes a picture of its window for a person to look at, and checks what can be checked
// without comparing colours.
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <climits>

#include "portnamespace.h"

namespace {

struct Caption
{
    const char *name;
    QRect rect;
    // Narrower ink than this means the caption was not drawn, or drawn only in part.
    int minimumInkWidth;
};

// Three quarters of the labels' five 16-pixel characters; for the buttons, whose font is the
// platform's, 8 pixels a character.
const Caption captions[] = {
        {"Label1", QRect(8, 8, 81, 17), 60},      {"Label2", QRect(8, 72, 81, 17), 60},
        {"Command1", QRect(176, 8, 65, 25), 32},  {"Command2", QRect(176, 40, 65, 25), 32},
        {"Command3", QRect(176, 72, 65, 25), 16}, {"Command4", QRect(176, 104, 65, 25), 16},
};

// Dark enough to be text on the window's and the buttons' light faces.
bool isInk(QRgb pixel)
{
    return qGray(pixel) < 100;
}

struct Ink
{
    int width = 0; // from the leftmost to the rightmost dark pixel; 0 when there is none
    double share = 0; // of the rectangle's pixels that are dark
};

Ink inkIn(const QImage &image, const QRect &rect)
{
    int left = INT_MAX;
    int right = INT_MIN;
    int dark = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            if (image.valid(x, y) && isInk(image.pixel(x, y))) {
                left = std::min(left, x);
                right = std::max(right, x);
                ++dark;
            }
        }
    }
    return {left <= right ? right - left + 1 : 0, double(dark) / (rect.width() * rect.height())};
}

// Text is thin strokes on a light face: a rectangle mostly dark is an unpainted window, not text.
QStringList captionsNotDrawn(const QImage &image)
{
    QStringList missing;
    for (const Caption &caption : captions) {
        const Ink ink = inkIn(image, caption.rect);
        if (ink.width < caption.minimumInkWidth || ink.share > 0.4)
            missing << QStringLiteral("%1 (ink %2 px wide, %3% dark)")
                               .arg(caption.name)
                               .arg(ink.width)
                               .arg(qRound(ink.share * 100));
    }
    return missing;
}

// A label's caption as this program draws it in `family`, on the window's background.
QImage captionDrawnIn(const QString &family, const QString &text, QSize size)
{
    QLabel label(text);
    QFont font(family);
    font.setPointSize(12);
    label.setFont(font);
    label.setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignTop);
    label.resize(size);
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(label.palette().window().color());
    label.render(&picture);
    return picture;
}

// Pixels that are ink in one picture and not in the other.
int inkDifference(const QImage &one, const QImage &other)
{
    int differing = 0;
    for (int y = 0; y < one.height(); ++y) {
        for (int x = 0; x < one.width(); ++x)
            differing += isInk(one.pixel(x, y)) != isInk(other.pixel(x, y));
    }
    return differing;
}

bool xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    return process.waitForFinished() && process.exitStatus() == QProcess::NormalExit
            && process.exitCode() == 0;
}

bool click(WId window, QPoint position)
{
    return xdotool({"mousemove", "--window", QString::number(window), QString::number(position.x()),
                    QString::number(position.y()), "click", "1"});
}

// The visible top-level window with exactly this title, or 0 while there is none.
WId findWindow(const QString &title)
{
    QProcess search;
    search.start(QStringLiteral("xdotool"),
                 {"search", "--onlyvisible", "--name", QStringLiteral("^%1$").arg(title)});
    if (!search.waitForFinished())
        return 0;
    return search.readAllStandardOutput().split('\n').value(0).trimmed().toULongLong();
}

} // namespace

class ScreenshotTest : public QObject
{
    Q_OBJECT

private slots:
    void windowShowsAtItsSizeWithItsCaptions();
};

void ScreenshotTest::windowShowsAtItsSizeWithItsCaptions()
{
    QProcess plug;
    plug.start(QStringLiteral(LOOPBACK_PLUG), {QStringLiteral(PROGRAM)});
    QVERIFY2(plug.waitForStarted(), qPrintable(plug.errorString()));
    const auto stopProgram = qScopeGuard([&plug] {
        plug.terminate();
        if (!plug.waitForFinished())
            plug.kill();
    });

    WId window = 0;
    const bool settled = QTest::qWaitFor(
            [&] {
                window = findWindow(QStringLiteral("Form1"));
                return window != 0 || plug.state() == QProcess::NotRunning;
            },
            30000);
    QVERIFY2(settled, "neither a window nor the plug's end within 30 s");
    if (window == 0) {
        const QString report = QString::fromLocal8Bit(plug.readAllStandardError()).trimmed();
        if (report.contains(QLatin1String(portnamespace::notPossibleHere)))
            QSKIP(qPrintable(report));
        QFAIL(qPrintable(QStringLiteral("no window appeared; the plug said: ") + report));
    }

    // The window is mapped before its first paint; wait until the captions are on it.
    QImage picture;
    QStringList missing;
    const bool drawn = QTest::qWaitFor(
            [&] {
                picture = QGuiApplication::primaryScreen()->grabWindow(window).toImage();
                missing = captionsNotDrawn(picture);
                return missing.isEmpty();
            },
            10000);
    // 41 typed, sent, and received back from the plug, as a person first tries the program; the
    // pointer then leaves the window, so that no button is drawn under it.
    const QRect receiveBoxText(8 + 3, 104 + 3, 113 - 6, 25 - 6);
    QVERIFY(xdotool({"windowfocus", "--sync", QString::number(window)}));
    QVERIFY(xdotool({"type", "--delay", "20", "41"}));
    QVERIFY(click(window, QPoint(176 + 32, 8 + 12)));
    QVERIFY(click(window, QPoint(176 + 32, 40 + 12)));
    QVERIFY(xdotool({"mousemove", "--sync", "700", "700"}));
    // The received text's ink: the box's disabled look must not make it too faint to count.
    const bool received = QTest::qWaitFor(
            [&] {
                picture = QGuiApplication::primaryScreen()->grabWindow(window).toImage();
                return inkIn(picture, receiveBoxText).width >= 24;
            },
            10000);

    // Saved before the checks, so that a failure can be looked at too.
    QVERIFY2(picture.save(QStringLiteral(SCREENSHOT)), SCREENSHOT);
    qInfo("The window's picture is in %s", SCREENSHOT);

    QCOMPARE(picture.size(), QSize(266, 148));
    QVERIFY2(drawn, qPrintable(QStringLiteral("captions not drawn: ") + missing.join(u", ")));
    QVERIFY2(received, "no dark text in the receive box after 41 was sent and received back");

    // The labels' 新細明體 is drawn in the Ming face that stands in for it, not in the sans face
    // fontconfig would give (this process makes no substitution, so 新細明體 here is that face).
    for (const auto &[name, text] : {std::pair{"Label1", QStringLiteral("待傳送資料")},
                                     std::pair{"Label2", QStringLiteral("已接收資料")}}) {
        const Caption &caption = *std::find_if(std::begin(captions), std::end(captions),
                                               [&](const Caption &c) { return c.name == name; });
        const QImage drawnCaption = picture.copy(caption.rect);
        const int fromMing = inkDifference(
                drawnCaption,
                captionDrawnIn(QStringLiteral("AR PL UMing TW"), text, caption.rect.size()));
        const int fromSans = inkDifference(
                drawnCaption,
                captionDrawnIn(QStringLiteral("新細明體"), text, caption.rect.size()));
        qInfo("%s: %d pixels differ from the Ming face, %d from the sans face", name, fromMing,
              fromSans);
        QVERIFY2(fromMing * 4 < fromSans, name);
    }
}

QTEST_MAIN(ScreenshotTest)
#include "tst_screenshot.moc"
