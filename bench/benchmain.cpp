// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

// Measures the program against a bare window with the same form, fonts and port, and prints the
// table bench/README.md carries. Needs an X server (bench/run.sh starts one); every window it starts
// has a pseudo-terminal of its own at port 1, never the machine's port.
#include "handlerbench.h"
#include "idlebench.h"
#include "receivecases.h"
#include "resultstable.h"
#include "screenwatch.h"
#include "startupbench.h"
#include "textfont.h"

#include <QApplication>

#include <cstdio>
#include <exception>

using namespace std::chrono_literals;

namespace {

constexpr int startupRuns = 20;
constexpr int sendPresses = 100;
constexpr auto idleSpan = 10s;
constexpr int focusedIdleSpans = 3;
// A megabyte is laid out for long enough that fewer presses say as much.
constexpr int receivePresses = 20;
constexpr int largeReceivePresses = 5;
constexpr qsizetype largeReceiveSize = 1024 * 1024;

void progress(const char *step)
{
    std::fprintf(stderr, "window-bench: %s\n", step);
}

QList<Row> measure()
{
    const QString program = QStringLiteral(PROGRAM_PATH);
    const QString bareWindow = QStringLiteral(BARE_WINDOW_PATH);
    ScreenWatch watch;

    progress("start-up");
    QList<Row> rows = startupRows(compareStartup(watch, program, bareWindow, startupRuns));

    progress("idle and memory");
    const IdleCost programIdle = measureIdle(watch, program, idleSpan, focusedIdleSpans);
    const IdleCost bareWindowIdle = measureIdle(watch, bareWindow, idleSpan, focusedIdleSpans);
    rows += memoryRow(programIdle, bareWindowIdle);

    progress("send and receive");
    // Made before the window, so that the memory they take counts as the window's idle memory.
    const QList<ReceiveCase> cases = receiveCases();
    HandlerBench handlers;
    rows += sendRow(handlers.sendLatencies(sendPresses));
    for (const ReceiveCase &receiveCase : cases) {
        const int presses =
                receiveCase.bytes.size() >= largeReceiveSize ? largeReceivePresses : receivePresses;
        rows += receiveRows(receiveCase,
                            handlers.receiveTimes(receiveCase.bytes, receiveCase.text, presses));
    }
    rows += idleRows(programIdle, bareWindowIdle, idleSpan, focusedIdleSpans);
    return rows;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The window measured in this process is built as the program's main() builds it.
    substituteTextFontWhereMissing();
    try {
        printTable(measure());
    } catch (const std::exception &error) {
        std::fprintf(stderr, "window-bench: %s\n", error.what());
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
