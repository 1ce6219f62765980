// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

// The real program, as a person meets it: started with a pseudo-terminal standing at port 1 in a
// private mount namespace, typed into and clicked on an X display, while the test plays the device.
// In the guest of tools/guest/run-in-guest.sh port 1 is an emulated UART, which the program opens
// itself, and the test plays the device on the other end of the null modem.
#include "desktopdriver.h"
#include "portnamespace.h"
#include "pseudoterminal.h"
#include "wineskips.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QImage>
#include <QProcess>
#include <QStringEncoder>
#include <QTest>
#include <QThread>

#include <csignal>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The receive box, and the part of it inside its frame.
const QRect receiveBox(8, 104, 113, 25);
const QRect receiveBoxText = receiveBox.adjusted(3, 3, -3, -3);
const QPoint sendBox(8 + 56, 32 + 12);
const QPoint sendButton(176 + 32, 8 + 12);
const QPoint receiveButton(176 + 32, 40 + 12);
const QPoint clearButton(176 + 32, 72 + 12);
const QPoint endButton(176 + 32, 104 + 12);

// A clear-button press in a sequence of texts to receive.
const QString cleared = QStringLiteral("(清除)");

// PROGRAM_UNDER_TEST may be a command line: the Windows build runs through a Wine launcher.
std::vector<std::string> programCommand()
{
    const QString chosen = qEnvironmentVariable("PROGRAM_UNDER_TEST");
    std::vector<std::string> command;
    for (const QString &word : QProcess::splitCommand(chosen))
        command.push_back(word.toStdString());
    if (command.empty())
        command.push_back(PROGRAM_PATH);
    return command;
}

// The Windows build, started through its Wine launcher, meets what Wine cannot do (wineskips.h).
bool programIsTheWindowsBuild()
{
    return QString::fromStdString(programCommand().back()).endsWith(u".exe", Qt::CaseInsensitive);
}

// The guest's port 1 is a UART of its own, not the host's console, so the program opens it as it
// would on a user's machine: nothing stands in for it.
portnamespace::Launch launchAtTheGuestsPortOne(const PseudoTerminal &line)
{
    portnamespace::Launch launch;
    if (line.slavePath() != QLatin1String("/dev/ttyS0")) {
        launch.failure = "the program opens /dev/ttyS0, not " + line.slavePath().toStdString();
        return launch;
    }
    const std::vector<std::string> command = programCommand();
    std::vector<char *> argv;
    for (const std::string &word : command)
        argv.push_back(const_cast<char *>(word.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (const int error = ::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ))
        launch.failure = "cannot start " + command[0] + ": " + std::strerror(error);
    else
        launch.pid = pid;
    return launch;
}

// The started program; killed and reaped if a test leaves it running.
class Program
{
public:
    // The program at the line's end as its port 1.
    explicit Program(const PseudoTerminal &line)
        : launch(line.onRealDriver() ? launchAtTheGuestsPortOne(line)
                                     : portnamespace::launchWithDeviceAtPortOne(
                                             line.slavePath().toStdString(), programCommand()))
    {
    }
    // Another device standing at port 1.
    explicit Program(const QString &device)
        : launch(portnamespace::launchWithDeviceAtPortOne(device.toStdString(), programCommand()))
    {
    }
    ~Program()
    {
        if (launch.started() && !hasEnded()) {
            ::kill(launch.pid, SIGKILL);
            ::waitpid(launch.pid, nullptr, 0);
        }
    }

    bool started() const { return launch.started(); }
    pid_t pid() const { return launch.pid; }
    const char *failure() const { return launch.failure.c_str(); }
    bool refused() const { return launch.refusedHere; }

    bool hasEnded()
    {
        if (!ended && launch.started() && ::waitpid(launch.pid, &status, WNOHANG) == launch.pid)
            ended = true;
        return ended;
    }
    int exitCode() const { return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

private:
    portnamespace::Launch launch;
    bool ended = false;
    int status = 0;
};

} // namespace

class EndToEndTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void typedTextGoesOnTheLine_data();
    void typedTextGoesOnTheLine();
    void pastedChineseGoesOutAsBig5();
    void closingFromTheFrameEndsTheProgram();
    void signalEndsAsClosingTheWindowDoes_data();
    void signalEndsAsClosingTheWindowDoes();
    void secondSignalDuringTheEndingIsPartOfIt_data();
    void secondSignalDuringTheEndingIsPartOfIt();
    void hangUpIgnoredByTheStarterStaysIgnored();
    void portThatCannotOpenIsReportedAndNoWindowStays();
    void receiveBoxShowsWhatEachReceiveBrought_data();
    void receiveBoxShowsWhatEachReceiveBrought();

private:
    QImage receiveBoxSettled(const QString &window);
    QImage receiveBoxAfterOnly(const QString &text);
    bool sendAndReceive(const QString &window, PseudoTerminal &line, const QString &text);

    DesktopDriver desktop;
    // The receive box of a program that received only the text, or nothing.
    QHash<QString, QImage> freshPictures;
};

void EndToEndTest::initTestCase()
{
    if (const QString reason = DesktopDriver::unavailableReason(); !reason.isEmpty())
        QSKIP(qPrintable(reason));
    PseudoTerminal line;
    Program probe(line);
    if (probe.refused())
        QSKIP(probe.failure());
    QVERIFY2(probe.started(), probe.failure());
}

void EndToEndTest::typedTextGoesOnTheLine_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("onLine");

    QTest::newRow("hex-looking text") << "41" << QByteArray("&h41");
    // Only characters on the keyboard map: xdotool types others by remapping a key on the fly, and
    // the program can see that key before the new map, losing a character now and then.
    QTest::newRow("spaces and symbols kept") << " a&b 1 " << QByteArray("&h a&b 1 ");
}

void EndToEndTest::typedTextGoesOnTheLine()
{
    QFETCH(QString, typed);
    QFETCH(QByteArray, onLine);

    PseudoTerminal line;
    Program program(line);
    QVERIFY2(program.started(), program.failure());
    const QString window = desktop.waitForWindow(program.pid(), QStringLiteral("Form1"));
    QVERIFY(!window.isEmpty());

    // The program takes the keyboard itself, and its focus starts in the send box: typing needs
    // no click first.
    QVERIFY(desktop.type(typed));
    QVERIFY(desktop.click(window, sendButton));
    QCOMPARE(line.read(onLine.size()), onLine);

    // The receive box cannot be read from outside, only looked at: two characters appear in
    // it, and go again on a receive with nothing waiting.
    if (programIsTheWindowsBuild())
        QSKIP(WINE_CANNOT_RECEIVE);
    QCOMPARE(desktop.drawnWidth(window, receiveBoxText), 0);
    line.write("OK");
    QVERIFY(desktop.click(window, receiveButton));
    QTRY_VERIFY_WITH_TIMEOUT(desktop.drawnWidth(window, receiveBoxText) >= 12, 10000);
    QVERIFY(desktop.drawnWidth(window, receiveBoxText) <= 30);
    QVERIFY(desktop.click(window, receiveButton));
    QTRY_COMPARE_WITH_TIMEOUT(desktop.drawnWidth(window, receiveBoxText), 0, 10000);

    QVERIFY(desktop.click(window, endButton));
    QTRY_VERIFY_WITH_TIMEOUT(program.hasEnded(), 10000);
    QCOMPARE(program.exitCode(), EXIT_SUCCESS);
    QCOMPARE(line.readNow(), QByteArray());
}

// Pasted, because xdotool types characters off the keyboard map unreliably (under Wine it repeats
// them).
void EndToEndTest::pastedChineseGoesOutAsBig5()
{
    PseudoTerminal line;
    Program program(line);
    QVERIFY2(program.started(), program.failure());
    const QString window = desktop.waitForWindow(program.pid(), QStringLiteral("Form1"));
    QVERIFY(!window.isEmpty());

    QVERIFY(desktop.focus(window));
    QVERIFY(desktop.paste(QStringLiteral("中文")));
    QVERIFY(desktop.click(window, sendButton));
    const QByteArray onLine = "&h" + QByteArray::fromHex("a4a4a4e5");
    QCOMPARE(line.read(onLine.size()), onLine);

    QVERIFY(desktop.click(window, endButton));
    QTRY_VERIFY_WITH_TIMEOUT(program.hasEnded(), 10000);
    QCOMPARE(program.exitCode(), EXIT_SUCCESS);
}

void EndToEndTest::closingFromTheFrameEndsTheProgram()
{
    PseudoTerminal line;
    Program program(line);
    QVERIFY2(program.started(), program.failure());
    const QString window = desktop.waitForWindow(program.pid(), QStringLiteral("Form1"));
    QVERIFY(!window.isEmpty());
    // The window manager's frame goes around this, so it is the client area.
    QCOMPARE(desktop.size(window), QSize(266, 148));

    QVERIFY(desktop.closeFromFrame(window));
    QTRY_VERIFY_WITH_TIMEOUT(program.hasEnded(), 10000);
    QCOMPARE(program.exitCode(), EXIT_SUCCESS);
}

void EndToEndTest::signalEndsAsClosingTheWindowDoes_data()
{
    QTest::addColumn<int>("signal");

    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGHUP") << SIGHUP;
}

void EndToEndTest::signalEndsAsClosingTheWindowDoes()
{
    if (programIsTheWindowsBuild())
        QSKIP(WINDOWS_SENDS_NO_SIGNALS);
    QFETCH(int, signal);

    PseudoTerminal line;
    Program program(line);
    QVERIFY2(program.started(), program.failure());
    const QString window = desktop.waitForWindow(program.pid(), QStringLiteral("Form1"));
    QVERIFY(!window.isEmpty());

    // Ten characters typed, then doubled twelve times through the clipboard: far more than the
    // driver holds, so most of it is still queued in the program when the signal comes.
    const QByteArray typed("0123456789");
    QVERIFY(desktop.type(QString::fromLatin1(typed)));
    QVERIFY(desktop.key(QStringList(12, QStringLiteral("ctrl+a ctrl+c End ctrl+v")).join(u' ')));
    QVERIFY(desktop.click(window, sendButton));
    const QByteArray sent = "&h" + typed.repeated(4096);

    // The far end reads nothing until the send has begun.
    QTRY_VERIFY_WITH_TIMEOUT(line.unreadByDevice() > 0, 10000);
    QCOMPARE(::kill(program.pid(), signal), 0);

    const QByteArray onLine = line.read(sent.size(), 20000);
    QCOMPARE(onLine.size(), sent.size());
    QCOMPARE(onLine, sent);
    QTRY_VERIFY_WITH_TIMEOUT(program.hasEnded(), 10000);
    QCOMPARE(program.exitCode(), EXIT_SUCCESS);
}

void EndToEndTest::secondSignalDuringTheEndingIsPartOfIt_data()
{
    QTest::addColumn<int>("gapMs");

    QTest::newRow("together") << 0;
    QTest::newRow("2 ms apart") << 2;
    QTest::newRow("5 ms apart") << 5;
    QTest::newRow("10 ms apart") << 10;
    QTest::newRow("20 ms apart") << 20;
}

// The second signal can come while the window and the application are being torn down; it must
// not meet the default action there, which would kill the program instead of letting it end.
void EndToEndTest::secondSignalDuringTheEndingIsPartOfIt()
{
    if (programIsTheWindowsBuild())
        QSKIP(WINDOWS_SENDS_NO_SIGNALS);
    QFETCH(int, gapMs);
    {
        // Fifteen starts of the program that never touch the line take minutes in the guest.
        const PseudoTerminal line;
        if (line.onRealDriver())
            QSKIP("signals during the ending do not meet the driver; run on pseudo-terminals");
    }

    // A few tries for each gap: where the second signal lands in the ending varies from run to
    // run.
    for (int attempt = 0; attempt < 3; ++attempt) {
        PseudoTerminal line;
        Program program(line);
        QVERIFY2(program.started(), program.failure());
        QVERIFY(!desktop.waitForWindow(program.pid(), QStringLiteral("Form1")).isEmpty());

        QCOMPARE(::kill(program.pid(), SIGTERM), 0);
        QThread::msleep(gapMs);
        // It may have ended already.
        if (!program.hasEnded())
            ::kill(program.pid(), SIGTERM);
        QTRY_VERIFY_WITH_TIMEOUT(program.hasEnded(), 10000);
        QCOMPARE(program.exitCode(), EXIT_SUCCESS);
    }
}

void EndToEndTest::hangUpIgnoredByTheStarterStaysIgnored()
{
    if (programIsTheWindowsBuild())
        QSKIP(WINDOWS_SENDS_NO_SIGNALS);

    PseudoTerminal line;
    // As nohup starts it: SIGHUP ignored, which the program inherits.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous = {};
    ::sigaction(SIGHUP, &ignore, &previous);
    Program program(line);
    ::sigaction(SIGHUP, &previous, nullptr);
    QVERIFY2(program.started(), program.failure());
    const QString window = desktop.waitForWindow(program.pid(), QStringLiteral("Form1"));
    QVERIFY(!window.isEmpty());

    QCOMPARE(::kill(program.pid(), SIGHUP), 0);
    // Still there after the hang-up: a send after it goes out, and the program runs on.
    QVERIFY(desktop.click(window, sendButton));
    QCOMPARE(line.read(2), QByteArray("&h"));
    QVERIFY(!program.hasEnded());

    QVERIFY(desktop.click(window, endButton));
    QTRY_VERIFY_WITH_TIMEOUT(program.hasEnded(), 10000);
    QCOMPARE(program.exitCode(), EXIT_SUCCESS);
}

void EndToEndTest::portThatCannotOpenIsReportedAndNoWindowStays()
{
    Program program(QStringLiteral("/dev/null"));
    QVERIFY2(program.started(), program.failure());

    // The report comes before any window of the program's own.
    const QString report = desktop.waitForWindow(program.pid(), QStringLiteral("Form1"));
    QVERIFY(!report.isEmpty());
    QVERIFY(desktop.focus(report));
    QVERIFY(desktop.key(QStringLiteral("Return")));

    QTRY_VERIFY_WITH_TIMEOUT(program.hasEnded(), 10000);
    QCOMPARE(program.exitCode(), EXIT_FAILURE);
    QVERIFY(!desktop.windowExists(QStringLiteral("Form1")));
}

void EndToEndTest::receiveBoxShowsWhatEachReceiveBrought_data()
{
    QTest::addColumn<QStringList>("texts");

    // Each time as many characters as shown before, which a box that repaints only when the
    // length changes goes on showing.
    QTest::newRow("41, then 42") << QStringList{"41", "42"};
    QTest::newRow("ASCII, then Chinese") << QStringList{"41", "中文"};
    QTest::newRow("Chinese, then ASCII") << QStringList{"中文", "41"};
    QTest::newRow("three in a row") << QStringList{"ab中", "ab文", "cd中"};
    QTest::newRow("shorter") << QStringList{"0123456789", "41"};
    QTest::newRow("longer, past the box's width")
            << QStringList{"41", "0123456789ABCDEF0123456789中文"};
    QTest::newRow("cleared between") << QStringList{"41", cleared, "42"};
}

// The receive box as a person sees it after each receive, read from the X server, against a
// program that started afresh and received only that text: what was shown before must not show
// through. The device sends back what it is sent.
void EndToEndTest::receiveBoxShowsWhatEachReceiveBrought()
{
    if (programIsTheWindowsBuild())
        QSKIP(WINE_CANNOT_RECEIVE);
    QFETCH(QStringList, texts);
    {
        // Some thirty starts of the program that test its drawing, not the driver, take many
        // minutes in the guest.
        const PseudoTerminal line;
        if (line.onRealDriver())
            QSKIP("the receive box's pictures do not depend on the driver; run on "
                  "pseudo-terminals");
    }

    // Taken first: another program's window over this one's would have it drawn again.
    QList<QImage> expected;
    for (const QString &text : texts) {
        expected << receiveBoxAfterOnly(text);
        QVERIFY2(!expected.last().isNull(), qPrintable("a program that received only " + text));
    }

    PseudoTerminal line;
    Program program(line);
    QVERIFY2(program.started(), program.failure());
    const QString window = desktop.waitForWindow(program.pid(), QStringLiteral("Form1"));
    QVERIFY(!window.isEmpty());
    for (const QString &text : texts) {
        if (text == cleared)
            QVERIFY(desktop.click(window, clearButton));
        else
            QVERIFY2(sendAndReceive(window, line, text), qPrintable(text));
        QTRY_VERIFY2_WITH_TIMEOUT(desktop.picture(window, receiveBox)
                                          == expected.at(&text - texts.data()),
                                  qPrintable("after " + text), 10000);
    }

    QVERIFY(desktop.click(window, endButton));
    QTRY_VERIFY_WITH_TIMEOUT(program.hasEnded(), 10000);
    QCOMPARE(program.exitCode(), EXIT_SUCCESS);
}

// Pasted over what the send box held, sent, sent back by the device and received. The send box
// is clicked first: a button clicked before holds the focus.
bool EndToEndTest::sendAndReceive(const QString &window, PseudoTerminal &line, const QString &text)
{
    const QByteArray sent = "&h" + QStringEncoder("Big5").encode(text);
    if (!desktop.click(window, sendBox) || !desktop.key(QStringLiteral("ctrl+a"))
        || !desktop.paste(text) || !desktop.click(window, sendButton))
        return false;
    const QByteArray onLine = line.read(sent.size());
    if (onLine != sent)
        return false;
    line.write(onLine);
    return desktop.click(window, receiveButton);
}

// The receive box once the program has drawn it and left it alone for a moment.
QImage EndToEndTest::receiveBoxSettled(const QString &window)
{
    QImage last = desktop.picture(window, receiveBox);
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        QThread::msleep(200);
        const QImage now = desktop.picture(window, receiveBox);
        if (!now.isNull() && now == last)
            return now;
        last = now;
    }
    return {};
}

QImage EndToEndTest::receiveBoxAfterOnly(const QString &text)
{
    if (const auto known = freshPictures.constFind(text); known != freshPictures.cend())
        return *known;
    PseudoTerminal line;
    Program program(line);
    const QString window = program.started()
            ? desktop.waitForWindow(program.pid(), QStringLiteral("Form1"))
            : QString();
    if (window.isEmpty())
        return {};
    // A new window shows its frame before it shows a text.
    if (text != cleared) {
        if (!sendAndReceive(window, line, text)
            || !QTest::qWaitFor([&] { return desktop.drawnWidth(window, receiveBoxText) > 0; },
                                10000))
            return {};
    }
    const QImage settled = receiveBoxSettled(window);
    if (!settled.isNull())
        freshPictures.insert(text, settled);
    return settled;
}

QTEST_GUILESS_MAIN(EndToEndTest)
#include "tst_endtoend.moc"
