// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#include "handlerbench.h"

#include "processcounters.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <stdexcept>

#include <unistd.h>

namespace {

constexpr int outputDeadlineMs = 1000;
constexpr int feedDeadlineMs = 60000;
// A hand holds a button down for about this long, and a button acts when it is let go.
constexpr int holdMs = 80;
// Presses come no faster than a quick hand makes them. Back-to-back presses would find every
// cache warm and every thread awake, and measure less than a user ever meets.
constexpr int pauseBetweenPressesMs = 150;

PortSettings settingsOn(const PtyLine &line)
{
    PortSettings settings = PortSettings::forPortNumber(1);
    settings.device = line.slavePath();
    return settings;
}

double milliseconds(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

HandlerBench::HandlerBench() : form(settingsOn(line))
{
    if (!form.load())
        throw std::runtime_error("the window could not open its pty");
    form.show();
    form.activateWindow();
    if (!QTest::qWaitForWindowExposed(&form))
        throw std::runtime_error("the window was never shown");
    QCoreApplication::processEvents();
    idleResidentKiB = restartOwnPeakResidentKiB();
    idleFileKiB = ownResidentFileKiB();
}

QList<double> HandlerBench::sendLatencies(int presses)
{
    form.findChild<QLineEdit *>("Text1")->setText(QStringLiteral("41"));
    const QByteArray expected = "&h41";
    QPushButton *send = button("Command1");
    QList<double> latencies;
    for (int press = 0; press < presses; ++press) {
        QTest::qWait(pauseBetweenPressesMs);
        holdDown(send);
        QElapsedTimer sinceLetGo;
        sinceLetGo.start();
        QTest::mouseRelease(send, Qt::LeftButton);
        if (!line.awaitWindowOutput(outputDeadlineMs))
            throw std::runtime_error("a press of Command1 put nothing on the line");
        latencies += milliseconds(sinceLetGo);

        QByteArray sent = line.takeWindowOutput();
        while (sent.size() < expected.size() && line.awaitWindowOutput(outputDeadlineMs))
            sent += line.takeWindowOutput();
        if (sent != expected)
            throw std::runtime_error("Command1 sent " + sent.toStdString());
    }
    return latencies;
}

ReceiveTimes HandlerBench::receiveTimes(const QByteArray &waiting, const QString &shown,
                                        int presses)
{
    QPushButton *receive = button("Command2");
    const QLineEdit *text2 = form.findChild<QLineEdit *>("Text2");
    ReceiveTimes times;
    button("Command3")->click();
    QCoreApplication::processEvents();
    restartOwnPeakResidentKiB();
    for (int press = 0; press < presses; ++press) {
        if (press > 0)
            times.cleared += pressTimedToDrawn(button("Command3"));
        feed(waiting);
        QTest::qWait(pauseBetweenPressesMs);
        holdDown(receive);
        QElapsedTimer sinceLetGo;
        sinceLetGo.start();
        QTest::mouseRelease(receive, Qt::LeftButton);
        times.held += milliseconds(sinceLetGo);
        // The repaint the new text asks for is the next thing the event loop does.
        QCoreApplication::processEvents();
        times.drawn += milliseconds(sinceLetGo);
        if (text2->text() != shown)
            throw std::runtime_error("Text2 does not hold what was waiting");
    }
    times.peakAboveIdleMiB = double(peakResidentKiB(getpid()) - idleResidentKiB) / 1024;
    times.mappedFilesAboveIdleMiB = double(ownResidentFileKiB() - idleFileKiB) / 1024;
    return times;
}

double HandlerBench::pressTimedToDrawn(QPushButton *button)
{
    QTest::qWait(pauseBetweenPressesMs);
    holdDown(button);
    QElapsedTimer sinceLetGo;
    sinceLetGo.start();
    QTest::mouseRelease(button, Qt::LeftButton);
    QCoreApplication::processEvents();
    return milliseconds(sinceLetGo);
}

void HandlerBench::holdDown(QPushButton *button)
{
    QTest::mousePress(button, Qt::LeftButton);
    QTest::qWait(holdMs);
}

QPushButton *HandlerBench::button(const char *name)
{
    return form.findChild<QPushButton *>(name);
}

// A pty holds a few KiB, so a larger amount goes in while the window's event loop takes it out,
// until the window has read every byte.
void HandlerBench::feed(const QByteArray &bytes)
{
    const QDeadlineTimer deadline(feedDeadlineMs);
    qsizetype sent = 0;
    int quietChecks = 0;
    // The kernel hands written bytes to the reading side a moment later, so an empty input
    // queue counts only once it has stayed empty.
    while (quietChecks < 3) {
        if (deadline.hasExpired())
            throw std::runtime_error("the window did not take in what the device sent");
        sent += line.sendSome(QByteArrayView(bytes).sliced(sent));
        QTest::qWait(1);
        quietChecks = sent == bytes.size() && line.unreadByWindow() == 0 ? quietChecks + 1 : 0;
    }
}
