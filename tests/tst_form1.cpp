#include "form1.h"
#include "messageboxcatcher.h"
#include "pseudoterminal.h"
#include "settingsfor.h"
#include "wineskips.h"

#include <QLineEdit>
#include <QPushButton>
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
    bool loaded = false;
};

} // namespace

class Form1Test : public QObject
{
    Q_OBJECT

private slots:
    void serialControlIsFoundByItsName();
    void sendWritesPrefixAndText_data();
    void sendWritesPrefixAndText();
    void sendTwiceSendsTwice();
    void receiveShowsWhatArrivedSinceTheLastReceive();
    void receiveWithNothingWaitingEmptiesTheBox();
    void clearEmptiesBothBoxesButKeepsWhatWaits();
    void receiveOverflowIsReportedAndTheProgramGoesOn();
    void textBoxesTakeLongTexts();
    void endClosesThePortAndEndsWithoutUnload();
    void closingTheWindowClosesThePort();
    void portThatCannotOpenIsReported();
    void failedSendIsReportedAndEndsTheProgram();
};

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
    SKIP_UNDER_WINE(WINE_WRITES_ONCE);
    LoadedWindow window;
    window.box("Text1")->setText("41");
    window.click("Command1");
    window.click("Command1");
    QCOMPARE(window.line.read(8), QByteArray("&h41&h41"));
}

void Form1Test::receiveShowsWhatArrivedSinceTheLastReceive()
{
    SKIP_UNDER_WINE(WINE_CANNOT_RECEIVE);
    LoadedWindow window;
    window.line.write("first");
    window.click("Command2");
    QCOMPARE(window.box("Text2")->text(), QStringLiteral("first"));

    window.line.write(QByteArray::fromHex("a4a4"));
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
    SKIP_UNDER_WINE(WINE_CANNOT_RECEIVE);
    LoadedWindow window;
    window.box("Text1")->setText("to send");
    window.line.write("shown");
    window.click("Command2");
    window.line.write("waiting");

    window.click("Command3");
    QCOMPARE(window.box("Text1")->text(), QString());
    QCOMPARE(window.box("Text2")->text(), QString());

    window.click("Command2");
    QCOMPARE(window.box("Text2")->text(), QStringLiteral("waiting"));
}

void Form1Test::receiveOverflowIsReportedAndTheProgramGoesOn()
{
    SKIP_UNDER_WINE(WINE_CANNOT_RECEIVE);
    LoadedWindow window(8);
    window.line.write("0123456789AB");

    MessageBoxCatcher catcher;
    window.click("Command2");

    QCOMPARE(window.box("Text2")->text(), QStringLiteral("01234567"));
    QCOMPARE(catcher.texts().size(), 1);
    QVERIFY2(catcher.texts().first().contains(QStringLiteral("4 位元組")),
             qPrintable(catcher.texts().first()));
    QVERIFY(!window.form.failed());
}

void Form1Test::textBoxesTakeLongTexts()
{
    SKIP_UNDER_WINE(WINE_CANNOT_RECEIVE);
    LoadedWindow window;
    const QString longText(100'000, u'7');
    window.box("Text1")->setText(longText);
    QCOMPARE(window.box("Text1")->text().size(), longText.size());

    // More than the driver holds, so the event loop has to take bytes in meanwhile.
    const QByteArray arrivals(40'000, 'r');
    QThread *device = QThread::create([&] { window.line.write(arrivals); });
    device->start();
    QTRY_VERIFY_WITH_TIMEOUT(device->isFinished(), 20000);
    delete device;
    window.click("Command2");
    QCOMPARE(window.box("Text2")->text().size(), arrivals.size());
}

void Form1Test::endClosesThePortAndEndsWithoutUnload()
{
    LoadedWindow window;
    window.form.show();
    window.box("Text1")->setText("last words");
    window.click("Command1");

    QTimer::singleShot(0, &window.form, [&] { window.click("Command4"); });
    QCOMPARE(QApplication::exec(), EXIT_SUCCESS);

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
    QVERIFY(!form.isVisible());
}

void Form1Test::failedSendIsReportedAndEndsTheProgram()
{
    SKIP_UNDER_WINE(WINE_CANNOT_UNPLUG);
    LoadedWindow window;
    window.form.show();
    window.line.closeMaster();

    MessageBoxCatcher catcher;
    QTimer::singleShot(0, &window.form, [&] { window.click("Command1"); });
    QCOMPARE(QApplication::exec(), EXIT_FAILURE);
    QCOMPARE(catcher.texts().size(), 1);
    QVERIFY(catcher.texts().first().contains(window.line.slavePath()));
    QVERIFY(window.form.failed());
}

QTEST_MAIN(Form1Test)
#include "tst_form1.moc"
