// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

// The real program, as a person meets it: started with a pseudo-terminal standing at port 1 in a
// private mount namespace, typed into and clicked on an X display, while the test plays the device.
// In the guest of tools/guest/run-in-guest.sh port 1 is an emulated UART, which the program opens
// itself, and the test plays the device on the other end of the null modem.
#include "desktopdriver.h"
#include "machinetree.h"
#include "pacedreader.h"
#include "portnamespace.h"
#include "portlock.h"
#include "pseudoterminal.h"
#include "wineskips.h"

#include <QColor>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QLibraryInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cmath>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The boxes, and the parts of them inside their frames.
const QRect receiveBox(8, 104, 113, 25);
const QRect receiveBoxText = receiveBox.adjusted(3, 3, -3, -3);
const QRect sendBoxText(8 + 3, 32 + 3, 113 - 6, 25 - 6);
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
    // SIGPIPE as a desktop gives it, as the port namespace's launcher gives it too.
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    ::posix_spawnattr_setsigdefault(&attributes, &defaults);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    if (const int error = ::posix_spawnp(&pid, argv[0], nullptr, &attributes, argv.data(), environ))
        launch.failure = "cannot start " + command[0] + ": " + std::strerror(error);
    else
        launch.pid = pid;
    ::posix_spawnattr_destroy(&attributes);
    return launch;
}

// Presses 接收資料 once the program has taken from the driver all that the device sent: the
// Windows build takes bytes in through Qt's own asynchronous wait, so a press right after the
// device wrote could come before them.
bool receive(DesktopDriver &desktop, const QString &window, const PseudoTerminal &line)
{
    return QTest::qWaitFor([&] { return line.heldBySlave() == 0; }, 10000)
            && desktop.click(window, receiveButton);
}

// The device goes away: its far end closes on a pseudo-terminal, and the line hangs up on the
// guest's null modem, which hides its far end closing.
bool unplug(PseudoTerminal &line)
{
    if (line.onRealDriver())
        return line.hangUp();
    line.closeMaster();
    return true;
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
    // Another device standing at port 1; the program started through `launcher` (a command that
    // ends by running the rest of its command line, as env and setpriv do), where one is given.
    explicit Program(const QString &device, const portnamespace::Options &options = {},
                     std::vector<std::string> launcher = {})
        : launch(portnamespace::launchWithDeviceAtPortOne(
                device.toStdString(),
                [&] {
                    const std::vector<std::string> program = programCommand();
                    launcher.insert(launcher.end(), program.begin(), program.end());
                    return launcher;
                }(),
                options))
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
    // How it ended, for a failed comparison to show.
    QString howItEnded() const
    {
        if (!ended)
            return QStringLiteral("still running");
        if (WIFSIGNALED(status))
            return QStringLiteral("killed by signal %1").arg(WTERMSIG(status));
        return QStringLiteral("exit status %1").arg(WEXITSTATUS(status));
    }

private:
    portnamespace::Launch launch;
    bool ended = false;
    int status = 0;
};

// What the program writes to standard error, read by the test without waiting.
class StandardErrorPipe
{
public:
    StandardErrorPipe()
    {
        if (::pipe2(ends, O_CLOEXEC) == 0)
            ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
    }
    ~StandardErrorPipe()
    {
        ::close(ends[0]);
        ::close(ends[1]);
    }
    StandardErrorPipe(const StandardErrorPipe &) = delete;
    StandardErrorPipe &operator=(const StandardErrorPipe &) = delete;

    int writeEnd() const { return ends[1]; }
    QString readNow()
    {
        QByteArray got;
        char part[4096];
        ssize_t size;
        while ((size = ::read(ends[0], part, sizeof part)) > 0)
            got.append(part, size);
        return QString::fromUtf8(got);
    }

private:
    int ends[2] = {-1, -1};
};

// A child of the test that has ended and that the test does not reap until this goes: a zombie.
class Zombie
{
public:
    Zombie() : child(::fork())
    {
        if (child == 0)
            ::_exit(0);
        siginfo_t ended = {};
        ::waitid(P_PID, id_t(child), &ended, WEXITED | WNOWAIT);
    }
    ~Zombie() { ::waitpid(child, nullptr, 0); }
    Zombie(const Zombie &) = delete;
    Zombie &operator=(const Zombie &) = delete;

    pid_t pid() const { return child; }

private:
    pid_t child;
};

pid_t pidOfAnEndedProcess()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// Resident memory in KiB, or -1 where it cannot be read.
qint64 residentKiB(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// An X display that takes connections and never answers them, as a hung X server would. It
// listens where X clients on Linux look first, in the abstract socket namespace, which leaves no
// file behind.
class SilentDisplay
{
public:
    SilentDisplay()
    {
        for (int number = 100; number < 200 && listening < 0; ++number) {
            const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address = {};
            address.sun_family = AF_UNIX;
            const std::string name = "/tmp/.X11-unix/X" + std::to_string(number);
            std::memcpy(address.sun_path + 1, name.data(), name.size());
            const auto size = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
            if (::bind(socket, reinterpret_cast<sockaddr *>(&address), size) == 0
                && ::listen(socket, 4) == 0) {
                listening = socket;
                display = number;
            } else {
                ::close(socket);
            }
        }
    }
    ~SilentDisplay() { ::close(listening); }
    SilentDisplay(const SilentDisplay &) = delete;
    SilentDisplay &operator=(const SilentDisplay &) = delete;

    bool isListening() const { return listening >= 0; }
    std::string name() const { return ':' + std::to_string(display); }
    // Whether a client has come by now, within `timeoutMs`.
    bool clientWaits(int timeoutMs) const
    {
        pollfd waiting = {listening, POLLIN, 0};
        return ::poll(&waiting, 1, timeoutMs) == 1;
    }

private:
    int listening = -1;
    int display = -1;
};

// An X server of the test's own, on a display it chose, which the test can take away; the
// display the test runs on is named in DISPLAY meanwhile, for the program and the desktop driver.
class OwnDisplay
{
public:
    OwnDisplay() : previous(qgetenv("DISPLAY"))
    {
        server.setProgram(QStringLiteral("Xvfb"));
        server.setArguments({"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1024x768x24"});
        server.start();
        if (!server.waitForStarted() || !server.waitForReadyRead(20000))
            return;
        const QByteArray number = server.readLine().trimmed();
        if (!number.isEmpty())
            qputenv("DISPLAY", ':' + number);
    }
    ~OwnDisplay()
    {
        qputenv("DISPLAY", previous);
        end();
    }
    OwnDisplay(const OwnDisplay &) = delete;
    OwnDisplay &operator=(const OwnDisplay &) = delete;

    bool isUp() const { return qgetenv("DISPLAY") != previous; }
    // As a logout that takes the display down first.
    void end()
    {
        server.terminate();
        if (!server.waitForFinished(10000)) {
            server.kill();
            server.waitForFinished();
        }
    }

private:
    QByteArray previous;
    QProcess server;
};

using LockDirectoryEntries = std::vector<portnamespace::LockDirectoryEntry>;

portnamespace::LockDirectoryEntry
lockDirectoryEntry(const char *directory,
                   portnamespace::LockDirectoryEntry::Kind kind =
                           portnamespace::LockDirectoryEntry::Kind::File,
                   const std::string &contents = {})
{
    portnamespace::LockDirectoryEntry entry;
    entry.path = std::string(directory) + "/LCK..ttyS0";
    entry.kind = kind;
    entry.contents = contents;
    return entry;
}

std::string uucp(const std::string &pid)
{
    return std::string(10 - qMin<size_t>(pid.size(), 10), ' ') + pid + '\n';
}

// The desktop entry the package installs, as a desktop reads it: its name without ".desktop",
// which names the program's windows, and the value of one of its keys.
QString desktopEntryName()
{
    return QFileInfo(QStringLiteral(DESKTOP_ENTRY)).completeBaseName();
}

QString desktopEntryValue(const QByteArray &key)
{
    QFile entry(QStringLiteral(DESKTOP_ENTRY));
    if (!entry.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    for (const QByteArray &line : entry.readAll().split('\n')) {
        if (line.startsWith(key + '='))
            return QString::fromUtf8(line.mid(key.size() + 1)).trimmed();
    }
    return {};
}

// Relative luminance and contrast ratio as the Web Content Accessibility Guidelines define them:
// 4.5:1 is their least for text to be read.
double luminance(QRgb colour)
{
    const auto linear = [](int channel) {
        const double value = channel / 255.0;
        return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(qRed(colour)) + 0.7152 * linear(qGreen(colour))
            + 0.0722 * linear(qBlue(colour));
}

double contrast(QRgb one, QRgb other)
{
    const double lighter = std::max(luminance(one), luminance(other));
    const double darker = std::min(luminance(one), luminance(other));
    return (lighter + 0.05) / (darker + 0.05);
}

// The colours of text in a picture of it: the background is the most common colour, the text's
// the one that stands out most from it, where a stroke covers most of a pixel. That is what a
// reader sees: a stroke thinner than a pixel never shows the text's full colour.
struct TextColours
{
    QRgb background = 0;
    QRgb text = 0;
    double contrast() const { return ::contrast(background, text); }
    QString describe() const
    {
        return QStringLiteral("%1 on %2, %3:1")
                .arg(QColor(text).name(), QColor(background).name())
                .arg(contrast(), 0, 'f', 2);
    }
};

TextColours textColours(const QImage &picture)
{
    QHash<QRgb, int> counts;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            ++counts[picture.pixel(x, y)];
    }
    TextColours colours;
    colours.background = std::max_element(counts.cbegin(), counts.cend()).key();
    colours.text = colours.background;
    for (auto colour = counts.cbegin(); colour != counts.cend(); ++colour) {
        if (contrast(colour.key(), colours.background) > colours.contrast())
            colours.text = colour.key();
    }
    return colours;
}

// A machine without a main board's port in the namespace: a /dev of its own, with these links.
portnamespace::Options devicesOfItsOwn(const QList<QPair<QString, QString>> &links)
{
    portnamespace::Options options;
    options.devicesOfItsOwn = true;
    for (const auto &[name, target] : links)
        options.deviceLinks.push_back({name.toStdString(), target.toStdString()});
    return options;
}

// The lock file named after a device, as the running program sees its own /run/lock.
QString lockInTheNamespaceOf(pid_t pid, const QString &device)
{
    return QStringLiteral("/proc/%1/root").arg(pid)
            + portlock::lockFilePath(QStringLiteral("/run/lock"), device);
}

// The program meets no driver before its report: these cases need no UART.
#define SKIP_ON_REAL_DRIVER_BEFORE_THE_PORT_OPENS()                                            \
    do {                                                                                       \
        const PseudoTerminal line;                                                             \
        if (line.onRealDriver())                                                               \
            QSKIP("which device port 1 is does not meet the driver; run on pseudo-terminals"); \
        if (programIsTheWindowsBuild())                                                        \
            QSKIP("Windows' port 1 is COM1, named by the system");                             \
    } while (false)

} // namespace

Q_DECLARE_METATYPE(LockDirectoryEntries)

class EndToEndTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void typedTextGoesOnTheLine_data();
    void typedTextGoesOnTheLine();
    void pastedChineseGoesOutAsBig5();
    void receivedTextShowsAsTheSameTextTyped();
    void manyReceivesInARow();
    void receiveAfterTheDeviceWentShowsWhatCameThenTheLoss();
    void closingFromTheFrameEndsTheProgram();
    void signalEndsAsClosingTheWindowDoes_data();
    void signalEndsAsClosingTheWindowDoes();
    void secondSignalDuringTheEndingIsPartOfIt_data();
    void secondSignalDuringTheEndingIsPartOfIt();
    void hangUpIgnoredByTheStarterStaysIgnored();
    void outputStillGoesOutWhenTheDisplayGoes();
    void portThatCannotOpenIsReportedAndNoWindowStays();
    void lockDirectoryEntryShowsTheWindowOrTheRefusal_data();
    void lockDirectoryEntryShowsTheWindowOrTheRefusal();
    void portOneIsWhereTheOwnersLinkLeads_data();
    void portOneIsWhereTheOwnersLinkLeads();
    void linkPointingNowhereIsReported();
    void machineWithoutPortOneIsToldWhichAdaptersItHas_data();
    void machineWithoutPortOneIsToldWhichAdaptersItHas();
    void brokenStandardErrorNeitherHoldsNorEndsTheReport_data();
    void brokenStandardErrorNeitherHoldsNorEndsTheReport();
    void signalWhileStartingEndsWithFailure();
    void receiveBoxShowsWhatEachReceiveBrought_data();
    void receiveBoxShowsWhatEachReceiveBrought();
    void receivedTextIsLegibleInEveryTheme_data();
    void receivedTextIsLegibleInEveryTheme();
    void windowClassIsTheDesktopEntrysWindowClass();
    void waylandAppIdIsTheDesktopEntrysName();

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
    QCOMPARE(desktop.drawnWidth(window, receiveBoxText), 0);
    line.write("OK");
    QVERIFY(receive(desktop, window, line));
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

// What the receive box shows is held against the same text pasted into the send box: the same
// font, the same alignment. Big5 whole and split between two receives, then 清除 empties both
// boxes but keeps what waits, and 結束 ends the program.
void EndToEndTest::receivedTextShowsAsTheSameTextTyped()
{
    PseudoTerminal line;
    Program program(line);
    QVERIFY2(program.started(), program.failure());
    const QString window = desktop.waitForWindow(program.pid(), QStringLiteral("Form1"));
    QVERIFY(!window.isEmpty());

    const std::pair<QByteArray, QString> receives[] = {
            {"ABC" + QByteArray::fromHex("a4a4a4e5"), QStringLiteral("ABC中文")},
            {"AB" + QByteArray::fromHex("a4"), QStringLiteral("AB")},
            {QByteArray::fromHex("a4") + "BC", QStringLiteral("中BC")},
    };
    for (const auto &[bytes, text] : receives) {
        QVERIFY(desktop.click(window, sendBox));
        QVERIFY(desktop.key(QStringLiteral("ctrl+a")));
        QVERIFY(desktop.paste(text));
        line.write(bytes);
        // The press takes the focus, and its cursor, out of the send box.
        QVERIFY(receive(desktop, window, line));
        QTRY_VERIFY_WITH_TIMEOUT(desktop.drawnWidth(window, receiveBoxText) > 0, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(desktop.drawnWidth(window, receiveBoxText),
                                  desktop.drawnWidth(window, sendBoxText), 10000);
    }

    line.write("waiting");
    QTRY_COMPARE_WITH_TIMEOUT(line.heldBySlave(), 0, 10000);
    QVERIFY(desktop.click(window, clearButton));
    QTRY_COMPARE_WITH_TIMEOUT(desktop.drawnWidth(window, sendBoxText), 0, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(desktop.drawnWidth(window, receiveBoxText), 0, 10000);
    QVERIFY(receive(desktop, window, line));
    QTRY_VERIFY_WITH_TIMEOUT(desktop.drawnWidth(window, receiveBoxText) > 30, 10000);

    QVERIFY(desktop.click(window, endButton));
    QTRY_VERIFY_WITH_TIMEOUT(program.hasEnded(), 10000);
    QCOMPARE(program.exitCode(), EXIT_SUCCESS);
    QCOMPARE(line.readNow(), QByteArray());
}

// Sends and arrivals that end together, again and again: a receive after such a pair crashed the
// Windows build once (serialcontrol.cpp, waitForWriteProgress()). Each receive shows only what
// came since the last one, short and long in turn.
void EndToEndTest::manyReceivesInARow()
{
    PseudoTerminal line;
    // Forty presses take two minutes in the guest, and the crash this guards against is the
    // Windows build's.
    if (line.onRealDriver())
        QSKIP("twenty sends and receives in a row run on pseudo-terminals only, to keep the step "
              "short");
    Program program(line);
    QVERIFY2(program.started(), program.failure());
    const QString window = desktop.waitForWindow(program.pid(), QStringLiteral("Form1"));
    QVERIFY(!window.isEmpty());

    constexpr int receives = 20;
    for (int round = 0; round < receives; ++round) {
        const bool longText = round % 2 == 1;
        QVERIFY(desktop.click(window, sendButton));
        line.write(longText ? "OKOKOKOK" : "OK");
        QVERIFY(receive(desktop, window, line));
        const auto shown = [&] {
            const int width = desktop.drawnWidth(window, receiveBoxText);
            return longText ? width > 40 : width > 0 && width <= 30;
        };
        QTRY_VERIFY_WITH_TIMEOUT(program.hasEnded() || shown(), 10000);
        QVERIFY2(!program.hasEnded(),
                 qPrintable(QStringLiteral("ended at receive %1, status %2")
                                    .arg(round + 1)
                                    .arg(program.exitCode())));
    }
    QCOMPARE(line.read(2 * receives), QByteArray("&h").repeated(receives));

    QVERIFY(desktop.click(window, endButton));
    QTRY_VERIFY_WITH_TIMEOUT(program.hasEnded(), 10000);
    QCOMPARE(program.exitCode(), EXIT_SUCCESS);
}

void EndToEndTest::receiveAfterTheDeviceWentShowsWhatCameThenTheLoss()
{
    PseudoTerminal line;
    Program program(line);
    QVERIFY2(program.started(), program.failure());
    const QString window = desktop.waitForWindow(program.pid(), QStringLiteral("Form1"));
    QVERIFY(!window.isEmpty());

    line.write("before");
    QTRY_COMPARE_WITH_TIMEOUT(line.heldBySlave(), 0, 10000);
    QVERIFY(unplug(line));
    QVERIFY(desktop.click(window, receiveButton));

    // The report is a window of the program's own, over the main one, which shows what came
    // while the report waits: the report can be mapped before the main window's repaint reaches
    // the screen.
    const QString report = desktop.waitForWindow(program.pid(), QStringLiteral("Form1"), window);
    QVERIFY(!report.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(desktop.drawnWidth(window, receiveBoxText) > 30, 10000);
    QVERIFY(desktop.focus(report));
    QVERIFY(desktop.key(QStringLiteral("Return")));
    QTRY_VERIFY_WITH_TIMEOUT(program.hasEnded(), 10000);
    QCOMPARE(program.exitCode(), EXIT_FAILURE);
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

// Qt ends the program at once when its X server goes away: the output queued still goes out as
// an ending lets it, and what did not is counted on standard error, since no box can show it.
void EndToEndTest::outputStillGoesOutWhenTheDisplayGoes()
{
    if (programIsTheWindowsBuild())
        QSKIP("a Windows program does not meet the X server itself; Wine does");
    PseudoTerminal line;
    if (line.onRealDriver())
        QSKIP("the ending without a display does not depend on the driver; run on "
              "pseudo-terminals");
    OwnDisplay display;
    QVERIFY2(display.isUp(), "Xvfb did not start");
    StandardErrorPipe standardError;
    portnamespace::Options options;
    options.standardError = standardError.writeEnd();
    Program program(line.slavePath(), options);
    if (program.refused())
        QSKIP(program.failure());
    QVERIFY2(program.started(), program.failure());
    const QString window = desktop.waitForWindow(program.pid(), QStringLiteral("Form1"));
    QVERIFY(!window.isEmpty());

    // As in the signal case: far more than the driver takes while the device reads nothing.
    const QByteArray typed("0123456789");
    QVERIFY(desktop.type(QString::fromLatin1(typed)));
    QVERIFY(desktop.key(QStringList(12, QStringLiteral("ctrl+a ctrl+c End ctrl+v")).join(u' ')));
    QVERIFY(desktop.click(window, sendButton));
    const QByteArray sent = "&h" + typed.repeated(4096);
    QTRY_VERIFY_WITH_TIMEOUT(line.unreadByDevice() > 0, 10000);

    display.end();
    // The device reads slowly, as at 38400 bit/s: the ending waits for it.
    PacedReader reader(line, 4000);
    QTRY_VERIFY_WITH_TIMEOUT(program.hasEnded(), 60000);
    const QByteArray onLine = reader.stop() + line.readNow();
    QCOMPARE(program.howItEnded(), QStringLiteral("exit status 1"));
    QVERIFY2(sent.startsWith(onLine), qPrintable(QString::number(onLine.size())));
    const QString written = standardError.readNow();
    if (onLine.size() < sent.size()) {
        QVERIFY2(written.contains(
                         QStringLiteral("還有 %1 位元組沒有送出").arg(sent.size() - onLine.size())),
                 qPrintable(QStringLiteral("%1 of %2 bytes on the line; standard error: %3")
                                    .arg(onLine.size())
                                    .arg(sent.size())
                                    .arg(written)));
    } else {
        QVERIFY2(!written.contains(QStringLiteral("沒有送出")), qPrintable(written));
    }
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

void EndToEndTest::lockDirectoryEntryShowsTheWindowOrTheRefusal_data()
{
    QTest::addColumn<LockDirectoryEntries>("entries");
    // The file the refusal names; empty where the program takes the port.
    QTest::addColumn<QString>("refusedBy");
    // The program runs without root's overrides of file permissions, as another user's would;
    // lock files stand for "a running program" by "{running}", and so on, the test's own PID.
    QTest::addColumn<bool>("withoutOverrides");

    using Kind = portnamespace::LockDirectoryEntry::Kind;
    const auto row = [](const char *name, const portnamespace::LockDirectoryEntry &entry,
                        bool refused) {
        QTest::newRow(name) << LockDirectoryEntries{entry}
                            << (refused ? QString::fromStdString(entry.path) : QString()) << false;
    };
    row("FIFO in /tmp", lockDirectoryEntry("/tmp", Kind::Fifo), true);
    row("FIFO in /var/tmp", lockDirectoryEntry("/var/tmp", Kind::Fifo), true);
    row("FIFO in /run/lock", lockDirectoryEntry("/run/lock", Kind::Fifo), true);
    row("link to /dev/ptmx in /tmp", lockDirectoryEntry("/tmp", Kind::Link, "/dev/ptmx"), true);
    row("link to /dev/zero in /run/lock, where Qt reads its own lock",
        lockDirectoryEntry("/run/lock", Kind::Link, "/dev/zero"), true);
    row(
            "1 GiB sparse file in /run/lock",
            [] {
                auto entry = lockDirectoryEntry("/run/lock");
                entry.length = 1LL << 30;
                return entry;
            }(),
            true);
    row("directory in /var/tmp", lockDirectoryEntry("/var/tmp", Kind::Directory), true);
    row("link to a directory in /run/lock", lockDirectoryEntry("/run/lock", Kind::Link, "/"), true);
    row("PID 2^32+1 in /run/lock", lockDirectoryEntry("/run/lock", Kind::File, uucp("4294967297")),
        false);
    row("PID 2^32-1 in /tmp", lockDirectoryEntry("/tmp", Kind::File, uucp("4294967295")), false);
    row("zombie in /run/lock", lockDirectoryEntry("/run/lock", Kind::File, "{zombie}"), false);
    row(
            "the program's own PID in /run/lock",
            [] {
                auto entry = lockDirectoryEntry("/run/lock");
                entry.holdsProgramsPid = true;
                return entry;
            }(),
            false);
    row("binary garbage in /var/tmp",
        lockDirectoryEntry("/var/tmp", Kind::File, std::string("\0\xff\x1b[2J\r\n\x80", 9)), false);

    const auto ended = lockDirectoryEntry("/run/lock", Kind::File, "{ended}");
    const auto running = lockDirectoryEntry("/var/tmp", Kind::File, "{running}");
    QTest::newRow("ended program in /run/lock, running one in /var/tmp")
            << LockDirectoryEntries{ended, running} << QString::fromStdString(running.path)
            << false;
    auto unreadable = lockDirectoryEntry("/run/lock", Kind::File, "{running}");
    unreadable.mode = 0;
    QTest::newRow("unreadable lock in /run/lock (mode 000), naming a running program")
            << LockDirectoryEntries{unreadable} << QString::fromStdString(unreadable.path) << true;
}

// Every user may write to the lock directories, so whatever lies there must not hold the program
// before its window: the window shows, or the report that the port is in use, naming the file.
void EndToEndTest::lockDirectoryEntryShowsTheWindowOrTheRefusal()
{
    if (programIsTheWindowsBuild())
        QSKIP("Windows keeps no lock files");
    QFETCH(LockDirectoryEntries, entries);
    QFETCH(QString, refusedBy);
    QFETCH(bool, withoutOverrides);

    PseudoTerminal line;
    if (line.onRealDriver())
        QSKIP("lock files do not meet the driver; run on pseudo-terminals");
    const Zombie zombie;
    const std::pair<std::string, std::string> pids[] = {
            {"{zombie}", std::to_string(zombie.pid())},
            {"{ended}", std::to_string(pidOfAnEndedProcess())},
            {"{running}", std::to_string(::getpid())}};
    // A lock of such a process, in the UUCP format.
    for (portnamespace::LockDirectoryEntry &entry : entries) {
        for (const auto &[placeholder, pid] : pids) {
            if (entry.contents == placeholder)
                entry.contents = uucp(pid);
        }
    }
    StandardErrorPipe standardError;
    portnamespace::Options options;
    options.lockDirectoryEntries = entries;
    options.standardError = standardError.writeEnd();
    std::vector<std::string> launcher;
    if (withoutOverrides) {
        const std::string overrides = "-dac_override,-dac_read_search";
        launcher = {"/usr/bin/setpriv", "--inh-caps=" + overrides, "--bounding-set=" + overrides};
    }

    Program program(line.slavePath(), options, launcher);
    if (program.refused())
        QSKIP(program.failure());
    QVERIFY2(program.started(), program.failure());
    // A program that waits on the file, reads it for ever or into memory shows neither.
    const QString shown = desktop.waitForWindow(program.pid(), QStringLiteral("Form1"), 20000);
    if (shown.isEmpty())
        QFAIL(qPrintable(QStringLiteral("neither shows; standard error: ")
                         + standardError.readNow()));
    const qint64 resident = residentKiB(program.pid());
    QVERIFY2(resident < 256 * 1024, qPrintable(QStringLiteral("%1 KiB resident").arg(resident)));
    // The report's line comes before the report.
    const QString written = standardError.readNow();

    if (refusedBy.isEmpty()) {
        QCOMPARE(desktop.size(shown), QSize(266, 148));
        QVERIFY2(!written.contains(QStringLiteral("無法開啟")), qPrintable(written));
        QVERIFY(desktop.click(shown, endButton));
        QTRY_VERIFY_WITH_TIMEOUT(program.hasEnded(), 10000);
        QCOMPARE(program.howItEnded(), QStringLiteral("exit status 0"));
    } else {
        QVERIFY2(written.contains(QStringLiteral("其他程式")), qPrintable(written));
        QVERIFY2(written.contains(QStringLiteral("lock file %1 ").arg(refusedBy)),
                 qPrintable(written));
        // Still loading, with its report up: a signal ends it at once.
        QCOMPARE(::kill(program.pid(), SIGTERM), 0);
        QTRY_VERIFY_WITH_TIMEOUT(program.hasEnded(), 10000);
        QCOMPARE(program.howItEnded(), QStringLiteral("exit status 1"));
    }
}

void EndToEndTest::portOneIsWhereTheOwnersLinkLeads_data()
{
    QTest::addColumn<bool>("lockedByAnother");

    QTest::newRow("the device free") << false;
    QTest::newRow("another program's lock on the device's own name") << true;
}

// /dev/serial-text-exchange, as a udev rule makes it for an adapter, leads to the device, which
// is opened and locked by its own name, as other programs lock it; /dev/ttyS0 is another device
// here, which must stay untouched. The messages name both.
void EndToEndTest::portOneIsWhereTheOwnersLinkLeads()
{
    SKIP_ON_REAL_DRIVER_BEFORE_THE_PORT_OPENS();
    QFETCH(bool, lockedByAnother);

    PseudoTerminal adapter;
    PseudoTerminal mainBoardPort;
    const QString bothNames =
            QStringLiteral("序列埠 /dev/serial-text-exchange（%1）").arg(adapter.slavePath());
    StandardErrorPipe standardError;
    portnamespace::Options options =
            devicesOfItsOwn({{QStringLiteral("serial-text-exchange"), adapter.slavePath()}});
    options.standardError = standardError.writeEnd();
    if (lockedByAnother) {
        portnamespace::LockDirectoryEntry lock;
        lock.path = portlock::lockFilePath(QStringLiteral("/run/lock"), adapter.slavePath())
                            .toStdString();
        lock.contents = uucp(std::to_string(::getpid()));
        options.lockDirectoryEntries = {lock};
    }
    Program program(mainBoardPort.slavePath(), options);
    if (program.refused())
        QSKIP(program.failure());
    QVERIFY2(program.started(), program.failure());
    const QString shown = desktop.waitForWindow(program.pid(), QStringLiteral("Form1"));
    QVERIFY(!shown.isEmpty());

    if (lockedByAnother) {
        const QString written = standardError.readNow();
        QVERIFY2(
                written.contains(QStringLiteral("無法開啟%1：裝置正由其他程式使用").arg(bothNames)),
                qPrintable(written));
        QVERIFY2(written.contains(QStringLiteral("lock file %1 held by process %2")
                                          .arg(portlock::lockFilePath(QStringLiteral("/run/lock"),
                                                                      adapter.slavePath()))
                                          .arg(::getpid())),
                 qPrintable(written));
        QVERIFY(desktop.focus(shown));
        QVERIFY(desktop.key(QStringLiteral("Return")));
        QTRY_VERIFY_WITH_TIMEOUT(program.hasEnded(), 10000);
        QCOMPARE(program.howItEnded(), QStringLiteral("exit status 1"));
        return;
    }

    QVERIFY(QFile::exists(lockInTheNamespaceOf(program.pid(), adapter.slavePath())));
    QVERIFY(!QFile::exists(lockInTheNamespaceOf(program.pid(), "/dev/serial-text-exchange")));
    QVERIFY(desktop.type(QStringLiteral("41")));
    QVERIFY(desktop.click(shown, sendButton));
    QCOMPARE(adapter.read(4), QByteArray("&h41"));
    QCOMPARE(mainBoardPort.readNow(), QByteArray());

    adapter.closeMaster();
    QVERIFY(desktop.click(shown, receiveButton));
    const QString report = desktop.waitForWindow(program.pid(), QStringLiteral("Form1"), shown);
    QVERIFY(!report.isEmpty());
    const QString written = standardError.readNow();
    QVERIFY2(written.contains(bothNames + QStringLiteral("已無法使用")), qPrintable(written));
    QVERIFY(desktop.focus(report));
    QVERIFY(desktop.key(QStringLiteral("Return")));
    QTRY_VERIFY_WITH_TIMEOUT(program.hasEnded(), 10000);
    QCOMPARE(program.howItEnded(), QStringLiteral("exit status 1"));
}

// udev takes its link away with the adapter, but one made by hand stays: the report says where it
// points, instead of the program opening the main board's port.
void EndToEndTest::linkPointingNowhereIsReported()
{
    SKIP_ON_REAL_DRIVER_BEFORE_THE_PORT_OPENS();
    PseudoTerminal mainBoardPort;
    StandardErrorPipe standardError;
    portnamespace::Options options = devicesOfItsOwn(
            {{QStringLiteral("serial-text-exchange"), QStringLiteral("/dev/ttyUSB0")}});
    options.standardError = standardError.writeEnd();
    Program program(mainBoardPort.slavePath(), options);
    if (program.refused())
        QSKIP(program.failure());
    QVERIFY2(program.started(), program.failure());

    const QString report = desktop.waitForWindow(program.pid(), QStringLiteral("Form1"));
    QVERIFY(!report.isEmpty());
    const QString written = standardError.readNow();
    QVERIFY2(written.contains(
                     QStringLiteral("無法開啟序列埠 /dev/serial-text-exchange：這個連結指向的 "
                                    "/dev/ttyUSB0 不存在")),
             qPrintable(written));
    QVERIFY(desktop.focus(report));
    QVERIFY(desktop.key(QStringLiteral("Return")));
    QTRY_VERIFY_WITH_TIMEOUT(program.hasEnded(), 10000);
    QCOMPARE(program.howItEnded(), QStringLiteral("exit status 1"));
}

void EndToEndTest::machineWithoutPortOneIsToldWhichAdaptersItHas_data()
{
    QTest::addColumn<bool>("nodeKept");
    QTest::addColumn<QString>("reason");

    // Debian's kernel keeps ttyS0 to ttyS3 on every machine, with or without a UART.
    QTest::newRow("a /dev/ttyS0 with no UART behind it") << true << "這個裝置後面沒有序列埠硬體";
    QTest::newRow("no /dev/ttyS0") << false << "找不到這個裝置";
}

// The USB serial devices plugged in are named, from the kernel's and udev's lists, and the way
// to make one of them port 1; none of them is opened, or picked.
void EndToEndTest::machineWithoutPortOneIsToldWhichAdaptersItHas()
{
    SKIP_ON_REAL_DRIVER_BEFORE_THE_PORT_OPENS();
    QFETCH(bool, nodeKept);
    QFETCH(QString, reason);

    PseudoTerminal portWithoutUart;
    MachineTree machine;
    machine.addMainBoardPort(QStringLiteral("ttyS0"));
    machine.addUsbSerialDevice(QStringLiteral("ttyUSB0"),
                               {QStringLiteral("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0")});
    machine.addUsbSerialDevice(QStringLiteral("ttyACM0"));
    struct stat node = {};
    QCOMPARE(::stat(QFile::encodeName(portWithoutUart.slavePath()).constData(), &node), 0);
    machine.setSerialPortType(node.st_rdev, 0);
    StandardErrorPipe standardError;
    portnamespace::Options options = devicesOfItsOwn(machine.deviceLinks());
    options.sysfs = machine.sys().toStdString();
    options.standardError = standardError.writeEnd();

    Program program(nodeKept ? portWithoutUart.slavePath() : QString(), options);
    if (program.refused())
        QSKIP(program.failure());
    QVERIFY2(program.started(), program.failure());
    const QString report = desktop.waitForWindow(program.pid(), QStringLiteral("Form1"));
    QVERIFY(!report.isEmpty());
    const QString written = standardError.readNow();
    for (const QString &part :
         {QStringLiteral("無法開啟序列埠 /dev/ttyS0：") + reason,
          QStringLiteral("這台電腦沒有序列埠 1。目前接著的 USB 序列埠裝置： /dev/ttyACM0 "
                         "/dev/ttyUSB0（/dev/serial/by-id/"
                         "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0）"),
          QStringLiteral("建立 /dev/serial-text-exchange")}) {
        QVERIFY2(written.contains(part), qPrintable(written));
    }
    QVERIFY(desktop.focus(report));
    QVERIFY(desktop.key(QStringLiteral("Return")));
    QTRY_VERIFY_WITH_TIMEOUT(program.hasEnded(), 10000);
    QCOMPARE(program.howItEnded(), QStringLiteral("exit status 1"));
    QCOMPARE(portWithoutUart.readNow(), QByteArray());
}

void EndToEndTest::brokenStandardErrorNeitherHoldsNorEndsTheReport_data()
{
    QTest::addColumn<QString>("standardError");

    QTest::newRow("pipe nobody reads, already full") << "full pipe";
    QTest::newRow("pipe whose reader has gone") << "broken pipe";
    QTest::newRow("closed") << "closed";
    // Closed with standard output, or with standard input and output too: the program's own
    // descriptors (its signal pipe, its X connection) would otherwise take the numbers the line
    // is written to.
    QTest::newRow("closed with standard output") << "closed with output";
    QTest::newRow("closed with standard input and output") << "all closed";
    QTest::newRow("/dev/full") << "/dev/full";
    QTest::newRow("terminal stopped with Ctrl+S") << "stopped terminal";
}

// Every message also goes to standard error, before its box; however standard error is broken,
// that line must neither hold the box back nor end the program.
void EndToEndTest::brokenStandardErrorNeitherHoldsNorEndsTheReport()
{
    if (programIsTheWindowsBuild())
        QSKIP("Wine gives a Windows program standard streams of its own");
    QFETCH(QString, standardError);
    {
        const PseudoTerminal line;
        if (line.onRealDriver())
            QSKIP("standard error does not meet the driver; run on pseudo-terminals");
    }

    std::vector<int> kept;
    const auto closeKept = qScopeGuard([&] {
        for (const int descriptor : kept)
            ::close(descriptor);
    });
    portnamespace::Options options;
    std::vector<std::string> launcher;
    if (standardError.contains(QLatin1String("closed"))) {
        options.standardError = portnamespace::closeStandardError;
        if (standardError == QLatin1String("closed with output"))
            launcher = {"/bin/sh", "-c", "exec \"$@\" >&-", "sh"};
        else if (standardError == QLatin1String("all closed"))
            launcher = {"/bin/sh", "-c", "exec \"$@\" <&- >&-", "sh"};
    } else if (standardError == QLatin1String("/dev/full")) {
        options.standardError = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        kept = {options.standardError};
    } else if (standardError == QLatin1String("stopped terminal")) {
        int master = -1;
        int slave = -1;
        QCOMPARE(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        kept = {master, slave};
        QCOMPARE(::tcflow(slave, TCOOFF), 0);
        options.standardError = slave;
    } else {
        int ends[2];
        QCOMPARE(::pipe2(ends, O_CLOEXEC), 0);
        kept = {ends[0], ends[1]};
        if (standardError == QLatin1String("broken pipe")) {
            ::close(ends[0]);
            kept = {ends[1]};
        } else {
            // Filled without waiting, then handed on as a pipe that waits.
            ::fcntl(ends[1], F_SETFL, O_NONBLOCK);
            const QByteArray block(4096, 'f');
            while (::write(ends[1], block.constData(), block.size()) > 0) { }
            ::fcntl(ends[1], F_SETFL, 0);
        }
        options.standardError = ends[1];
    }

    Program program(QStringLiteral("/dev/null"), options, launcher);
    if (program.refused())
        QSKIP(program.failure());
    QVERIFY2(program.started(), program.failure());
    const QString report = desktop.waitForWindow(program.pid(), QStringLiteral("Form1"), 20000);
    program.hasEnded();
    QVERIFY2(!report.isEmpty(), qPrintable(program.howItEnded()));
    QVERIFY(desktop.focus(report));
    QVERIFY(desktop.key(QStringLiteral("Return")));
    QTRY_VERIFY_WITH_TIMEOUT(program.hasEnded(), 10000);
    QCOMPARE(program.howItEnded(), QStringLiteral("exit status 1"));
}

// Starting can wait where no event loop runs, here on an X server that never answers; a
// termination signal must still end the program, with failure status.
void EndToEndTest::signalWhileStartingEndsWithFailure()
{
    if (programIsTheWindowsBuild())
        QSKIP(WINDOWS_SENDS_NO_SIGNALS);
    {
        const PseudoTerminal line;
        if (line.onRealDriver())
            QSKIP("starting does not meet the driver; run on pseudo-terminals");
    }
    const SilentDisplay display;
    QVERIFY(display.isListening());

    Program program(QStringLiteral("/dev/null"), {}, {"/usr/bin/env", "DISPLAY=" + display.name()});
    if (program.refused())
        QSKIP(program.failure());
    QVERIFY2(program.started(), program.failure());
    QVERIFY(display.clientWaits(20000));
    QCOMPARE(::kill(program.pid(), SIGTERM), 0);
    QTRY_VERIFY_WITH_TIMEOUT(program.hasEnded(), 10000);
    QCOMPARE(program.howItEnded(), QStringLiteral("exit status 1"));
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

void EndToEndTest::receivedTextIsLegibleInEveryTheme_data()
{
    // The theme's settings, as its desktop leaves them: variables in the program's environment,
    // and a file in its configuration folder (XDG_CONFIG_HOME), copied from `configurationSource`
    // or written from `configuration`.
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QString>("configurationFile");
    QTest::addColumn<QString>("configurationSource");
    QTest::addColumn<QByteArray>("configuration");
    // What the theme needs installed; the row skips without it.
    QTest::addColumn<QString>("needs");
    QTest::addColumn<bool>("dark");

    const QString plugins = QLibraryInfo::path(QLibraryInfo::PluginsPath);
    QTest::newRow("default, light (Fusion on Linux)")
            << QStringList() << QString() << QString() << QByteArray() << QString() << false;
    // Debian 12 has no Plasma integration for Qt 6: Qt's own KDE theme reads the colour scheme
    // that Plasma writes into kdeglobals.
    QTest::newRow("KDE Plasma, Breeze Dark colours")
            << QStringList{"XDG_CURRENT_DESKTOP=KDE", "KDE_FULL_SESSION=true",
                           "KDE_SESSION_VERSION=5"}
            << "kdeglobals"
            << "/usr/share/color-schemes/BreezeDark.colors" << QByteArray()
            << "/usr/share/color-schemes/BreezeDark.colors" << true;
    QTest::newRow("qt6ct, darker colours")
            << QStringList{"QT_QPA_PLATFORMTHEME=qt6ct"} << "qt6ct/qt6ct.conf" << QString()
            << QByteArray("[Appearance]\n"
                          "color_scheme_path=/usr/share/qt6ct/colors/darker.conf\n"
                          "custom_palette=true\n"
                          "style=Fusion\n")
            << "/usr/share/qt6ct/colors/darker.conf" << true;
    QTest::newRow("GNOME, Adwaita:dark")
            << QStringList{"QT_QPA_PLATFORMTHEME=gtk3", "GTK_THEME=Adwaita:dark"} << QString()
            << QString() << QByteArray() << plugins + "/platformthemes/libqgtk3.so" << true;
    QTest::newRow("adwaita-qt6, Adwaita-Dark")
            << QStringList{"QT_STYLE_OVERRIDE=Adwaita-Dark"} << QString() << QString()
            << QByteArray() << plugins + "/styles/adwaita.so" << true;
}

// The receive box is disabled, and a disabled box draws its text in a colour meant to be hard to
// see; it is the program's only output, so whatever the desktop's theme, the text received stands
// out from the box at least as the guidelines for text ask, in the X server's picture of it.
void EndToEndTest::receivedTextIsLegibleInEveryTheme()
{
    QFETCH(QStringList, environment);
    QFETCH(QString, configurationFile);
    QFETCH(QString, configurationSource);
    QFETCH(QByteArray, configuration);
    QFETCH(QString, needs);
    QFETCH(bool, dark);
    {
        const PseudoTerminal line;
        if (line.onRealDriver())
            QSKIP("the receive box's colours do not depend on the driver; run on pseudo-terminals");
    }
    if (programIsTheWindowsBuild() && !environment.isEmpty())
        QSKIP("the desktop themes are Linux's");
    if (!needs.isEmpty() && !QFile::exists(needs))
        QSKIP(qPrintable(needs + " is not installed (tools/install-packages.sh installs it)"));

    // A configuration folder of the test's own, so that the desktop the test runs on, if any,
    // does not show through.
    const QTemporaryDir configurationFolder;
    QVERIFY(configurationFolder.isValid());
    if (!configurationFile.isEmpty()) {
        const QString path = configurationFolder.filePath(configurationFile);
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        if (!configurationSource.isEmpty()) {
            QVERIFY(QFile::copy(configurationSource, path));
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(configuration), configuration.size());
        }
    }
    std::vector<std::string> launcher{"/usr/bin/env"};
    for (const char *variable :
         {"QT_QPA_PLATFORMTHEME", "QT_STYLE_OVERRIDE", "XDG_CURRENT_DESKTOP", "KDE_FULL_SESSION",
          "KDE_SESSION_VERSION", "GTK_THEME", "DESKTOP_SESSION"}) {
        launcher.insert(launcher.end(), {"-u", variable});
    }
    launcher.push_back("XDG_CONFIG_HOME=" + configurationFolder.path().toStdString());
    for (const QString &setting : environment)
        launcher.push_back(setting.toStdString());

    PseudoTerminal line;
    Program program(line.slavePath(), {}, launcher);
    QVERIFY2(program.started(), program.failure());
    const QString window = desktop.waitForWindow(program.pid(), QStringLiteral("Form1"));
    QVERIFY(!window.isEmpty());
    // The same text in both boxes: typed into the send box, received into the other.
    const QString text = QStringLiteral("&h41 中文 OK");
    QVERIFY(desktop.click(window, sendBox));
    QVERIFY(desktop.paste(text));
    line.write("&h41 " + QStringEncoder("Big5").encode(QStringLiteral("中文")) + " OK");
    QVERIFY(receive(desktop, window, line));
    QTRY_VERIFY_WITH_TIMEOUT(desktop.drawnWidth(window, receiveBoxText) > 40, 10000);
    const QImage receiveBoxPicture = receiveBoxSettled(window);
    QVERIFY(!receiveBoxPicture.isNull());

    // The theme took: a dark theme's window is dark.
    const QImage windowPicture = desktop.picture(window, QRect(140, 60, 8, 8));
    QVERIFY(!windowPicture.isNull());
    const double windowLuminance = luminance(windowPicture.pixel(4, 4));
    QVERIFY2((windowLuminance < 0.2) == dark,
             qPrintable(QStringLiteral("the window's luminance is %1").arg(windowLuminance)));

    const TextColours received =
            textColours(receiveBoxPicture.copy(receiveBoxText.translated(-receiveBox.topLeft())));
    const TextColours typed = textColours(desktop.picture(window, sendBoxText));
    qInfo("received text %s; typed text %s", qPrintable(received.describe()),
          qPrintable(typed.describe()));
    QVERIFY2(received.contrast() >= 4.5, qPrintable(received.describe()));
    // Still a box that takes nothing: it does not look like the send box.
    QVERIFY(received.background != typed.background || received.text != typed.text);

    QVERIFY(desktop.click(window, endButton));
    QTRY_VERIFY_WITH_TIMEOUT(program.hasEnded(), 10000);
    QCOMPARE(program.exitCode(), EXIT_SUCCESS);
}

// A dock or a task switcher finds the launcher a window came from, and its icon, by the window's
// name: on X11 the desktop entry's StartupWMClass names the window's class.
void EndToEndTest::windowClassIsTheDesktopEntrysWindowClass()
{
    if (programIsTheWindowsBuild())
        QSKIP("desktop entries are Linux's");
    PseudoTerminal line;
    if (line.onRealDriver())
        QSKIP("the window's name does not depend on the driver; run on pseudo-terminals");
    Program program(line);
    QVERIFY2(program.started(), program.failure());
    const QString window = desktop.waitForWindow(program.pid(), QStringLiteral("Form1"));
    QVERIFY(!window.isEmpty());

    const QStringList names = desktop.windowClass(window);
    QCOMPARE(names.size(), 2);
    const QString startupClass = desktopEntryValue("StartupWMClass");
    QVERIFY2(!startupClass.isEmpty(), DESKTOP_ENTRY " has no StartupWMClass");
    QCOMPARE(names.at(1), startupClass);

    QVERIFY(desktop.click(window, endButton));
    QTRY_VERIFY_WITH_TIMEOUT(program.hasEnded(), 10000);
    QCOMPARE(program.exitCode(), EXIT_SUCCESS);
}

// A Wayland window has no way to give its icon but its app_id, which names the desktop entry. The
// program runs under a compositor of the test's own, with no screen, and Wayland's client library
// shows what it asks of the compositor (WAYLAND_DEBUG).
void EndToEndTest::waylandAppIdIsTheDesktopEntrysName()
{
    if (programIsTheWindowsBuild())
        QSKIP("desktop entries are Linux's");
    {
        const PseudoTerminal line;
        if (line.onRealDriver())
            QSKIP("the window's name does not depend on the driver; run on pseudo-terminals");
    }
    const QString weston = QStandardPaths::findExecutable(QStringLiteral("weston"));
    if (weston.isEmpty())
        QSKIP("weston is not installed (tools/install-packages.sh installs it)");
    if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath)
                       + "/platforms/libqwayland-generic.so"))
        QSKIP("Qt's Wayland plugin is not installed (qt6-wayland; tools/install-packages.sh "
              "installs it)");

    const QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    QProcess compositor;
    QProcessEnvironment compositorEnvironment = QProcessEnvironment::systemEnvironment();
    compositorEnvironment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    compositor.setProcessEnvironment(compositorEnvironment);
    compositor.setProcessChannelMode(QProcess::MergedChannels);
    compositor.start(weston,
                     {"--backend=headless-backend.so", "--socket=wayland-test", "--idle-time=0",
                      "--no-config"});
    const auto stopCompositor = qScopeGuard([&] {
        compositor.terminate();
        if (!compositor.waitForFinished(10000))
            compositor.kill();
    });
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(runtime.filePath(QStringLiteral("wayland-test")))
                                     || compositor.state() == QProcess::NotRunning,
                             10000);
    QVERIFY2(compositor.state() == QProcess::Running, compositor.readAll().constData());

    PseudoTerminal line;
    StandardErrorPipe standardError;
    portnamespace::Options options;
    options.standardError = standardError.writeEnd();
    Program program(line.slavePath(), options,
                    {"/usr/bin/env", "QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY=wayland-test",
                     "XDG_RUNTIME_DIR=" + runtime.path().toStdString(), "WAYLAND_DEBUG=client"});
    QVERIFY2(program.started(), program.failure());
    const QRegularExpression appIdRequest(QStringLiteral("set_app_id\\(\"([^\"]*)\"\\)"));
    QString written;
    QRegularExpressionMatch appId;
    QTRY_VERIFY_WITH_TIMEOUT(
            (appId = appIdRequest.match(written += standardError.readNow())).hasMatch()
                    || program.hasEnded(),
            20000);
    QVERIFY2(appId.hasMatch(), qPrintable(program.howItEnded() + ": " + written.right(2000)));
    QCOMPARE(appId.captured(1), desktopEntryName());

    QCOMPARE(::kill(program.pid(), SIGTERM), 0);
    QTRY_VERIFY_WITH_TIMEOUT(program.hasEnded(), 10000);
    // What it wrote last tells why it failed, unless Wayland's own lines bury it.
    QStringList own;
    for (const QString &writtenLine : (written + standardError.readNow()).split(u'\n')) {
        if (!writtenLine.startsWith(u'['))
            own << writtenLine;
    }
    QVERIFY2(program.exitCode() == EXIT_SUCCESS,
             qPrintable(program.howItEnded() + ": " + own.join(u'\n').right(3000)));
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
    return receive(desktop, window, line);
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
