// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#include "arrivals.h"
#include "form1.h"
#include "messageboxcatcher.h"
#include "pseudoterminal.h"
#include "realdriverskips.h"
#include "settingsfor.h"
#include "wineskips.h"

#ifdef Q_OS_UNIX
#include "closeonsignal.h"
#include "standarderror.h"

#include <csignal>
#endif

#include <functional>

#include <QAccessible>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTest>
#include <QThread>

namespace {

// The window over a fresh pseudo-terminal, loaded as the program loads it.
struct LoadedWindow
{
    explicit LoadedWindow(qsizetype receiveLimit = PortSettings().receiveLimit)
        : form([&] {
              PortSettings settings = settingsFor(line.slavePath());
              settings.receiveLimit = receiveLimit;
              return settings;
          }())
    {
        loaded = form.load();
    }

    QLineEdit *box(const char *name) { return form.findChild<QLineEdit *>(name); }
    void click(const char *name)
    {
        QTest::mouseClick(form.findChild<QPushButton *>(name), Qt::LeftButton);
    }

    PseudoTerminal line;
    Form1 form;
    Arrivals takenIn{*form.findChild<SerialControl *>(QStringLiteral("Comm1"))};
    bool loaded = false;
};

constexpr int didNotEnd = 125;

// Runs the event loop until the program ends it. A program that fails to end fails the test with
// `didNotEnd` instead of hanging it.
int statusWhenTheProgramEnds()
{
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &limit, [] { QCoreApplication::exit(didNotEnd); });
    limit.start(20000);
    return QApplication::exec();
}

// Sends, as if the device had, until the window's serial control has taken all of `bytes` in.
// Large amounts are written from a thread, since the event loop has to take bytes in meanwhile.
void deviceSends(LoadedWindow &window, const QByteArray &bytes)
{
    QThread *device = QThread::create([&] { window.line.write(bytes); });
    device->start();
    QTRY_VERIFY_WITH_TIMEOUT(device->isFinished(), 20000);
    delete device;
    QVERIFY(window.takenIn.waitFor(bytes.size()));
}

#ifdef Q_OS_UNIX

// The device goes away: its far end closes on a pseudo-terminal, and the line hangs up on the
// guest's null modem, which hides its far end closing.
void unplug(PseudoTerminal &line)
{
    if (line.onRealDriver())
        QVERIFY(line.hangUp());
    else
        line.closeMaster();
}

// Meets the row's failure: `unopenable` fails to load, or the window's device goes away and a
// send ends the program. `justBefore` runs right before the step that fails. A caller checks
// QTest::currentTestFailed() afterwards.
void meetTheFailure(
        bool whileOpening, LoadedWindow &window, Form1 &unopenable,
        const std::function<void()> &justBefore = [] {})
{
    if (whileOpening) {
        justBefore();
        QVERIFY(!unopenable.load());
        return;
    }
    window.form.show();
    unplug(window.line);
    QTimer::singleShot(0, &window.form, [&] {
        justBefore();
        window.click("Command1");
    });
    QCOMPARE(statusWhenTheProgramEnds(), EXIT_FAILURE);
    QVERIFY(window.form.failed());
}

#endif

} // namespace

class Form1Test : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void serialControlIsFoundByItsName();
    void sendWritesPrefixAndText_data();
    void sendWritesPrefixAndText();
    void sendTwiceSendsTwice();
    void receiveShowsWhatArrivedSinceTheLastReceive();
    void receiveWithNothingWaitingEmptiesTheBox();
    void clearEmptiesBothBoxesButKeepsWhatWaits();
    void receiveOverflowIsReportedAndTheProgramGoesOn();
    void receiveOverflowInsideACharacterSpoilsNothingLater();
    void textBoxesTakeLongTexts();
    void sendWhileTheLineIsFullWaits();
    void endClosesThePortAndEndsWithoutUnload();
    void closingTheWindowClosesThePort();
    void portThatCannotOpenIsReported();
    void failedSendIsReportedAndEndsTheProgram();
    void receiveAfterALossShowsWhatArrivedThenReportsIt_data();
    void receiveAfterALossShowsWhatArrivedThenReportsIt();
    void endingAfterALossThatCostOutputIsReported_data();
    void endingAfterALossThatCostOutputIsReported();
    void requestToEndAfterTheReportIsGoneChangesNothing();
#ifdef Q_OS_UNIX
    void everyMessageGoesToStandardErrorBeforeItsBox_data();
    void everyMessageGoesToStandardErrorBeforeItsBox();
    void signalDuringTheEndingStillShowsItsFailure_data();
    void signalDuringTheEndingStillShowsItsFailure();
    void signalWhileAFailureIsShownEndsTheProgram_data();
    void signalWhileAFailureIsShownEndsTheProgram();
    void signalWhileAWarningIsShownEndsTheProgram();
    void signalThatChangesNothingIsTakenOnce();
    void pressesBehindAReportOrWarningDoNothing_data();
    void pressesBehindAReportOrWarningDoNothing();
#endif
};

// A message box that was the last window quits the application when it closes, as it should in
// the program. With no application loop running, Qt keeps that quit for the next loop, which would
// end the next test's message box at once; only the application's own loop lets go of it.
void Form1Test::cleanup()
{
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QApplication::exec();
}

void Form1Test::serialControlIsFoundByItsName()
{
    LoadedWindow window;
    const auto *control = window.form.findChild<SerialControl *>(QStringLiteral("Comm1"));
    QVERIFY(control);
    QVERIFY(control->isPortOpen());
    QCOMPARE(control->settings().device, window.line.slavePath());
}

void Form1Test::sendWritesPrefixAndText_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("onLine");

    QTest::newRow("hex-looking text goes as characters") << "41" << QByteArray::fromHex("26683431");
    QTest::newRow("empty send box") << "" << QByteArray("&h");
    QTest::newRow("spaces kept, nothing appended") << " 4 1 " << QByteArray("&h 4 1 ");
    QTest::newRow("Traditional Chinese as Big5")
            << "中文" << QByteArray("&h") + QByteArray::fromHex("a4a4a4e5");
    QTest::newRow("invisible characters Big5 lacks, one '?' each")
            << "a\u200Bb\uFEFF\u2764\uFE0F" << QByteArray("&ha?b???");
}

void Form1Test::sendWritesPrefixAndText()
{
    QFETCH(QString, typed);
    QFETCH(QByteArray, onLine);

    LoadedWindow window;
    QVERIFY(window.loaded);
    window.box("Text1")->insert(typed);
    window.click("Command1");

    QCOMPARE(window.line.read(onLine.size()), onLine);
    QCOMPARE(window.line.readNow(), QByteArray());
    QCOMPARE(window.box("Text1")->text(), typed);
}

void Form1Test::sendTwiceSendsTwice()
{
    LoadedWindow window;
    window.box("Text1")->setText("41");
    window.click("Command1");
    window.click("Command1");
    QCOMPARE(window.line.read(8), QByteArray("&h41&h41"));
}

void Form1Test::receiveShowsWhatArrivedSinceTheLastReceive()
{
    SKIP_UNLESS_WINE_RECEIVES();
    LoadedWindow window;
    window.line.write("first");
    QVERIFY(window.takenIn.readyForAFetch(5));
    window.click("Command2");
    QCOMPARE(window.box("Text2")->text(), QStringLiteral("first"));

    window.line.write(QByteArray::fromHex("a4a4"));
    QVERIFY(window.takenIn.readyForAFetch(2));
    window.click("Command2");
    QCOMPARE(window.box("Text2")->text(), QStringLiteral("中"));
}

void Form1Test::receiveWithNothingWaitingEmptiesTheBox()
{
    LoadedWindow window;
    window.box("Text2")->setText("old");
    window.click("Command2");
    QCOMPARE(window.box("Text2")->text(), QString());
}

void Form1Test::clearEmptiesBothBoxesButKeepsWhatWaits()
{
    SKIP_UNLESS_WINE_RECEIVES();
    LoadedWindow window;
    window.box("Text1")->setText("to send");
    window.line.write("shown");
    QVERIFY(window.takenIn.readyForAFetch(5));
    window.click("Command2");
    window.line.write("waiting");
    QVERIFY(window.takenIn.readyForAFetch(7));

    window.click("Command3");
    QCOMPARE(window.box("Text1")->text(), QString());
    QCOMPARE(window.box("Text2")->text(), QString());
    // A cleared text kept for undo would make memory grow with every paste and clear.
    QVERIFY(!window.box("Text1")->isUndoAvailable());

    window.click("Command2");
    QCOMPARE(window.box("Text2")->text(), QStringLiteral("waiting"));
}

void Form1Test::receiveOverflowIsReportedAndTheProgramGoesOn()
{
    SKIP_UNLESS_WINE_RECEIVES();
    LoadedWindow window(8);
    window.line.write("0123456789AB");
    QVERIFY(window.takenIn.readyForAFetch(12));

    MessageBoxCatcher catcher;
    window.click("Command2");

    QCOMPARE(window.box("Text2")->text(), QStringLiteral("01234567"));
    QCOMPARE(catcher.texts().size(), 1);
    QVERIFY2(catcher.texts().first().contains(QStringLiteral("4 位元組")),
             qPrintable(catcher.texts().first()));
    QCOMPARE(catcher.buttonCaptions(), QStringList{QStringLiteral("確定")});
    QVERIFY(!window.form.failed());
}

void Form1Test::receiveOverflowInsideACharacterSpoilsNothingLater()
{
    SKIP_UNLESS_WINE_RECEIVES();
    LoadedWindow window;
    SKIP_ON_REAL_DRIVER(window.line, EMULATED_LINE_UNPACED);
    const qsizetype limit = PortSettings().receiveLimit;
    // The limit falls between the two bytes of 中: its first half is held, the rest dropped.
    deviceSends(window, QByteArray(limit - 1, 'x') + QByteArray::fromHex("a4a47979"));

    MessageBoxCatcher catcher;
    window.click("Command2");
    QCOMPARE(window.box("Text2")->text(), QString(limit - 1, u'x'));
    QCOMPARE(catcher.texts(),
             QStringList{QStringLiteral("接收的資料超過緩衝區容量，有 4 位元組遺失。")});

    window.line.write("AB");
    QVERIFY(window.takenIn.readyForAFetch(2));
    window.click("Command2");
    QCOMPARE(window.box("Text2")->text(), QStringLiteral("AB"));
    QCOMPARE(catcher.texts().size(), 1);
}

void Form1Test::textBoxesTakeLongTexts()
{
    SKIP_UNLESS_WINE_RECEIVES();
    LoadedWindow window;
    const QString longText(100'000, u'7');
    window.box("Text1")->setText(longText);
    QCOMPARE(window.box("Text1")->text().size(), longText.size());

    // More than the driver holds, so the event loop has to take bytes in meanwhile, and the last
    // of them may still be on their way through the kernel: receive until all have come.
    const QByteArray arrivals(40'000, 'r');
    QThread *device = QThread::create([&] { window.line.write(arrivals); });
    device->start();
    QString shown;
    const auto receive = [&] {
        window.click("Command2");
        return (shown += window.box("Text2")->text()).size();
    };
    QTRY_COMPARE_WITH_TIMEOUT(receive(), arrivals.size(), 20000);
    device->wait();
    delete device;
    QCOMPARE(shown, QString::fromLatin1(arrivals));
}

void Form1Test::sendWhileTheLineIsFullWaits()
{
    LoadedWindow window;
    MessageBoxCatcher catcher;
    // The far end reads nothing until both sends were pressed: the second meets a full queue.
    window.box("Text1")->setText(QString(20'000, u'w'));
    window.click("Command1");
    window.click("Command1");

    const QByteArray onLine = window.line.read(2 * 20'002, 20000);
    QCOMPARE(onLine.size(), 2 * 20'002);
    QCOMPARE(onLine, (QByteArray("&h") + QByteArray(20'000, 'w')).repeated(2));
    QCOMPARE(catcher.texts(), QStringList());
    QVERIFY(!window.form.failed());
}

void Form1Test::endClosesThePortAndEndsWithoutUnload()
{
    LoadedWindow window;
    window.form.show();
    window.box("Text1")->setText("last words");
    window.click("Command1");

    QTimer::singleShot(0, &window.form, [&] { window.click("Command4"); });
    QCOMPARE(statusWhenTheProgramEnds(), EXIT_SUCCESS);

    // The send pressed just before the end reached the line, and the port is free again.
    QCOMPARE(window.line.read(12), QByteArray("&hlast words"));
    SerialControl other(settingsFor(window.line.slavePath()));
    other.setPortOpen(true);
    // Ending does not go through the window's close handling.
    QVERIFY(window.form.isVisible());
}

void Form1Test::closingTheWindowClosesThePort()
{
    LoadedWindow window;
    window.form.show();
    QVERIFY(window.form.close());
    QVERIFY(!window.form.isVisible());

    SerialControl other(settingsFor(window.line.slavePath()));
    other.setPortOpen(true);
    QVERIFY(other.isPortOpen());
}

void Form1Test::portThatCannotOpenIsReported()
{
    Form1 form(settingsFor("/dev/no-such-serial-device"));
    MessageBoxCatcher catcher;
    QVERIFY(!form.load());
    QCOMPARE(catcher.texts().size(), 1);
    QVERIFY(catcher.texts().first().contains("/dev/no-such-serial-device"));
    QCOMPARE(catcher.buttonCaptions(), QStringList{QStringLiteral("確定")});
    QVERIFY(!form.isVisible());
}

void Form1Test::failedSendIsReportedAndEndsTheProgram()
{
    SKIP_UNDER_WINE(WINE_CANNOT_UNPLUG);
    LoadedWindow window;
    SKIP_ON_REAL_DRIVER(window.line, NULL_MODEM_HIDES_FAR_END);
    window.form.show();
    window.line.closeMaster();

    MessageBoxCatcher catcher;
    QTimer::singleShot(0, &window.form, [&] { window.click("Command1"); });
    QCOMPARE(statusWhenTheProgramEnds(), EXIT_FAILURE);
    QCOMPARE(catcher.texts().size(), 1);
    QVERIFY(catcher.texts().first().contains(window.line.slavePath()));
    QVERIFY(window.form.failed());
}

void Form1Test::receiveAfterALossShowsWhatArrivedThenReportsIt_data()
{
    QTest::addColumn<qsizetype>("receiveLimit");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("warning"); // empty: none

    QTest::newRow("nothing dropped") << PortSettings().receiveLimit << "before" << QString();
    QTest::newRow("bytes dropped beyond the buffer, warned of first")
            << qsizetype(4) << "befo"
            << QStringLiteral("接收的資料超過緩衝區容量，有 2 位元組遺失。");
}

void Form1Test::receiveAfterALossShowsWhatArrivedThenReportsIt()
{
    SKIP_UNDER_WINE(WINE_CANNOT_UNPLUG);
    QFETCH(qsizetype, receiveLimit);
    QFETCH(QString, shown);
    QFETCH(QString, warning);

    LoadedWindow window(receiveLimit);
    SKIP_ON_REAL_DRIVER(window.line, NULL_MODEM_HIDES_FAR_END);
    window.form.show();
    window.line.write("before");
    QTRY_COMPARE(window.line.heldBySlave(), 0);
    window.line.closeMaster();

    MessageBoxCatcher catcher;
    QTimer::singleShot(0, &window.form, [&] { window.click("Command2"); });
    QCOMPARE(statusWhenTheProgramEnds(), EXIT_FAILURE);
    QCOMPARE(window.box("Text2")->text(), shown);
    QStringList texts = catcher.texts();
    if (!warning.isEmpty())
        QCOMPARE(texts.takeFirst(), warning);
    QCOMPARE(texts.size(), 1);
    QVERIFY2(texts.first().contains(QStringLiteral("拔除")), qPrintable(texts.first()));
}

void Form1Test::endingAfterALossThatCostOutputIsReported_data()
{
    QTest::addColumn<bool>("byEndButton"); // otherwise by closing the window

    QTest::newRow("結束") << true;
    QTest::newRow("closing the window") << false;
}

void Form1Test::endingAfterALossThatCostOutputIsReported()
{
    SKIP_UNDER_WINE(WINE_CANNOT_UNPLUG);
    QFETCH(bool, byEndButton);

    LoadedWindow window;
    SKIP_ON_REAL_DRIVER(window.line, NULL_MODEM_HIDES_FAR_END);
    window.form.show();
    const auto *control = window.form.findChild<SerialControl *>(QStringLiteral("Comm1"));
    // The far end reads nothing, then goes.
    window.box("Text1")->setText(QString(100'000, u'g'));
    window.click("Command1");
    QTRY_VERIFY(window.line.unreadByDevice() > 0);
    window.line.closeMaster();
    QTRY_VERIFY(!control->isPortOpen());

    MessageBoxCatcher catcher;
    QTimer::singleShot(0, &window.form, [&] {
        if (byEndButton)
            window.click("Command4");
        else
            window.form.close();
    });
    const int status = statusWhenTheProgramEnds();
    QVERIFY(status != didNotEnd);
    QVERIFY(window.form.failed());
    QCOMPARE(catcher.texts().size(), 1);
    QVERIFY2(catcher.texts().first().contains(QStringLiteral("位元組沒有送出")),
             qPrintable(catcher.texts().first()));
}

// A termination request (a logout's SIGHUP, then its SIGTERM) can reach the event loop after the
// report has been answered and is gone, before the program has ended.
void Form1Test::requestToEndAfterTheReportIsGoneChangesNothing()
{
    SKIP_UNDER_WINE(WINE_CANNOT_UNPLUG);
    LoadedWindow window;
    SKIP_ON_REAL_DRIVER(window.line, NULL_MODEM_HIDES_FAR_END);
    window.form.show();
    window.line.closeMaster();

    MessageBoxCatcher catcher;
    QTimer::singleShot(0, &window.form, [&] {
        window.click("Command1");
        window.form.endOnRequest();
    });
    QVERIFY(statusWhenTheProgramEnds() != didNotEnd);
    QVERIFY(window.form.failed());
    QCOMPARE(catcher.texts().size(), 1);
}

#ifdef Q_OS_UNIX

void Form1Test::everyMessageGoesToStandardErrorBeforeItsBox_data()
{
    QTest::addColumn<QString>("message");

    QTest::newRow("port that cannot open") << "open";
    QTest::newRow("failed send") << "send";
    QTest::newRow("receive overflow, which the program goes on after") << "overflow";
}

// The line is for whoever never sees the box (after a logout, under a service manager): it has to
// be there while the box waits for OK, which may be for ever.
void Form1Test::everyMessageGoesToStandardErrorBeforeItsBox()
{
    QFETCH(QString, message);

    LoadedWindow window(8);
    Form1 unopenable(settingsFor("/dev/no-such-serial-device"));
    StandardErrorCapture standardError;
    QStringList linesWhileShown;
    MessageBoxCatcher catcher([&](const QMessageBox &box) {
        linesWhileShown += standardError.linesWith(QString(box.text()).replace(u'\n', u' '));
    });
    if (message == QLatin1String("overflow")) {
        window.line.write("0123456789AB");
        window.click("Command2");
        QVERIFY(!window.form.failed());
    } else {
        meetTheFailure(message == QLatin1String("open"), window, unopenable);
        if (QTest::currentTestFailed())
            return;
    }

    QCOMPARE(catcher.texts().size(), 1);
    const QString shown = catcher.texts().first();
    if (message != QLatin1String("overflow"))
        QVERIFY(shown.contains(u'\n'));
    QCOMPARE(linesWhileShown.size(), 1);
    const QString line = linesWhileShown.first();
    QVERIFY2(line.startsWith(QCoreApplication::applicationName() + QStringLiteral(": ")),
             qPrintable(line));
    QVERIFY2(line.endsWith(QString(shown).replace(u'\n', u' ')), qPrintable(line));
}

void Form1Test::signalDuringTheEndingStillShowsItsFailure_data()
{
    QTest::addColumn<bool>("byEndButton"); // otherwise by closing the window

    QTest::newRow("結束") << true;
    QTest::newRow("closing the window") << false;
}

void Form1Test::signalDuringTheEndingStillShowsItsFailure()
{
    QFETCH(bool, byEndButton);

    LoadedWindow window;
    SKIP_ON_REAL_DRIVER(window.line, EMULATED_LINE_UNPACED);
    const CloseOnSignal closeOnSignal(&window.form);
    window.form.show();
    // The far end reads nothing: more than the driver holds stays queued, and the ending gives
    // up after 10 s.
    window.box("Text1")->setText(QString(40'000, u'z'));
    window.click("Command1");
    QTRY_VERIFY(window.line.unreadByDevice() > 0);

    MessageBoxCatcher catcher;
    QTimer::singleShot(0, &window.form, [&] {
        // The ending closes the port with the event loop stopped: the signal waits until then.
        ::raise(SIGTERM);
        if (byEndButton)
            window.click("Command4");
        else
            window.form.close();
    });
    QCOMPARE(statusWhenTheProgramEnds(), EXIT_FAILURE);
    QVERIFY(window.form.failed());
    QCOMPARE(catcher.texts().size(), 1);
    QVERIFY2(catcher.texts().first().contains(QStringLiteral("位元組沒有送出")),
             qPrintable(catcher.texts().first()));
}

void Form1Test::signalWhileAFailureIsShownEndsTheProgram_data()
{
    QTest::addColumn<bool>("whileOpening"); // otherwise a send to a device that went away
    // Otherwise once the report is up: the signal comes while the failing step still runs, and
    // waits for the report's event loop.
    QTest::addColumn<bool>("duringTheStep");

    QTest::newRow("port that cannot open, signal once shown") << true << false;
    QTest::newRow("failed send, signal once shown") << false << false;
    QTest::newRow("port that cannot open, signal while opening") << true << true;
    QTest::newRow("failed send, signal while sending") << false << true;
}

void Form1Test::signalWhileAFailureIsShownEndsTheProgram()
{
    QFETCH(bool, whileOpening);
    QFETCH(bool, duringTheStep);

    LoadedWindow window;
    Form1 unopenable(settingsFor("/dev/no-such-serial-device"));
    const CloseOnSignal closeOnSignal(whileOpening ? &unopenable : &window.form);

    // Nobody presses OK: the signal has to close the report. A report still up after 10 s is
    // closed by the test, and fails it.
    QString shown;
    bool closedByTheTest = false;
    QTimer signalOnceShown;
    connect(&signalOnceShown, &QTimer::timeout, &signalOnceShown, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (box && shown.isEmpty()) {
            shown = box->text();
            if (!duringTheStep)
                ::raise(SIGTERM);
        }
    });
    signalOnceShown.start(10);
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &limit, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            closedByTheTest = true;
            box->accept();
        }
    });
    limit.start(10000);

    meetTheFailure(whileOpening, window, unopenable, [&] {
        if (duringTheStep)
            ::raise(SIGTERM);
    });
    if (QTest::currentTestFailed())
        return;
    // A signal already waiting closes the report before the test can look at it.
    QVERIFY(duringTheStep || !shown.isEmpty());
    QVERIFY(!closedByTheTest);
}

// A warning lets the program go on, and a signal while it is up ends the program as closing the
// window does.
void Form1Test::signalWhileAWarningIsShownEndsTheProgram()
{
    LoadedWindow window(8);
    const CloseOnSignal closeOnSignal(&window.form);
    window.form.show();
    window.line.write("0123456789AB");

    QString shown;
    QTimer signalOnceShown;
    connect(&signalOnceShown, &QTimer::timeout, &signalOnceShown, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (box && shown.isEmpty()) {
            shown = box->text();
            ::raise(SIGTERM);
        }
    });
    signalOnceShown.start(10);
    QTimer::singleShot(0, &window.form, [&] { window.click("Command2"); });
    QCOMPARE(statusWhenTheProgramEnds(), EXIT_SUCCESS);
    QVERIFY2(shown.contains(QStringLiteral("4 位元組")), qPrintable(shown));
    QVERIFY(!window.form.isVisible());
    QVERIFY(!window.form.failed());
}

// A request the window ignores still has to be taken from the pipe: one left there would wake the
// event loop again at once, and keep a core busy.
void Form1Test::signalThatChangesNothingIsTakenOnce()
{
    LoadedWindow window;
    const CloseOnSignal closeOnSignal(&window.form);
    window.form.show();
    auto *requests = closeOnSignal.findChild<QSocketNotifier *>();
    QVERIFY(requests);
    QSignalSpy arrivals(requests, &QSocketNotifier::activated);

    // The first closes the window: its ending is then under way, and the second is part of it.
    for (int request = 1; request <= 2; ++request) {
        ::raise(SIGTERM);
        QVERIFY(arrivals.wait());
        QCOMPARE(arrivals.size(), request);
        QVERIFY(!arrivals.wait(200));
    }
    QVERIFY(!window.form.isVisible());
    QVERIFY(!window.form.failed());
}

void Form1Test::pressesBehindAReportOrWarningDoNothing_data()
{
    QTest::addColumn<bool>("afterALoss"); // otherwise behind the receive overflow's warning

    QTest::newRow("behind the report of a loss") << true;
    QTest::newRow("behind the overflow warning") << false;
}

// A report or warning is modal: no mouse or key reaches the window behind it, but a screen
// reader's press of a button does (AT-SPI's DoAction, which Qt answers with a click). Presses of
// 傳送資料, 接收資料 and 清除 there do nothing: the failure is shown once, and written once to
// standard error, and nothing is sent or cleared.
void Form1Test::pressesBehindAReportOrWarningDoNothing()
{
    QFETCH(bool, afterALoss);

    LoadedWindow window(afterALoss ? PortSettings().receiveLimit : 8);
    window.form.show();
    window.box("Text1")->setText(QStringLiteral("41"));
    window.line.write("0123456789AB");
    QVERIFY(window.takenIn.readyForAFetch(12));
    if (afterALoss)
        unplug(window.line);

    StandardErrorCapture standardError;
    QStringList shown;
    QPointer<QMessageBox> pressedBehind;
    QTimer pressBehindTheFirst;
    connect(&pressBehindTheFirst, &QTimer::timeout, &pressBehindTheFirst, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || box == pressedBehind)
            return;
        shown << box->text();
        if (shown.size() == 1) {
            pressedBehind = box;
            for (const char *button : {"Command1", "Command2", "Command3"}) {
                QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(
                        window.form.findChild<QPushButton *>(button));
                accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            }
        }
        // Time enough for the presses' clicks, which Qt makes a moment after each press.
        QTimer::singleShot(500, box, &QMessageBox::accept);
    });
    pressBehindTheFirst.start(10);
    QTimer::singleShot(0, &window.form, [&] { window.click("Command2"); });
    if (afterALoss) {
        QCOMPARE(statusWhenTheProgramEnds(), EXIT_FAILURE);
    } else {
        QTRY_COMPARE(shown.size(), 1);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QTest::qWait(200);
        QVERIFY(!window.form.failed());
        QCOMPARE(window.box("Text2")->text(), QStringLiteral("01234567"));
        QCOMPARE(window.box("Text1")->text(), QStringLiteral("41"));
        QCOMPARE(window.line.readNow(), QByteArray());
    }
    QCOMPARE(shown.size(), 1);
    QCOMPARE(standardError.linesWith(QCoreApplication::applicationName() + QStringLiteral(": "))
                     .size(),
             1);
}

#endif

QTEST_MAIN(Form1Test)
#include "tst_form1.moc"
