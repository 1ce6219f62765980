// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#include "resultstable.h"

#include "summary.h"

#include <QGuiApplication>
#include <QStyleHints>

#include <cstdio>

namespace {

// Turns the bench's measurements into the rows of a Markdown table: the program's figure, the bare
// window's or a dash, a target and whether it was met. The row builders condense lists of timings
// through summarize() and format the numbers as text, so printTable() only has strings to write
// out. Verdicts are taken from unrounded values: a ratio of 1.104 prints as 1.10× and still reads
// as not met. The builders keep nothing between calls, and the order of the table is the order of
// the list printTable() gets.
constexpr double allowedRatio = 1.10;
// One character at 9600 bit/s: a start bit, eight data bits and a stop bit.
constexpr double characterTimeMs = 10.0 / 9600 * 1000;
// Also decides in receiveRows() which cases get memory and clear rows, so it has to equal the
// largest size receiveCases() makes, or those rows disappear.
constexpr qsizetype largestReceiveSize = 4 * 1024 * 1024;
constexpr double largestReceiveMemoryMiB = 32;
// Held against the slowest clear, not the median.
constexpr double clearAfterLargestReceiveMs = 50;

// The longest a receive of this size may keep the window from answering, until it has drawn.
double receiveTargetMs(qsizetype size)
{
    // Matches exact byte counts, not ranges: 1 KiB falls through to 0, which receiveRows() takes
    // as no target, leaving the last two columns empty.
    switch (size) {
    case 64 * 1024:
        return 2;
    case 1024 * 1024:
        return 50;
    case largestReceiveSize:
        return 200;
    default:
        return 0;
    }
}

QString yesOrNo(bool met)
{
    return met ? QStringLiteral("yes") : QStringLiteral("**no**");
}

QString number(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

QString medianAndRange(const Summary &summary, const QString &unit)
{
    // The unit is %4 but stands second: a median of 212.34 between 198 and 250 reads "212.3 ms
    // (198.0–250.0)".
    return QStringLiteral("%1 %4 (%2–%3)")
            .arg(number(summary.median, 1), number(summary.min, 1), number(summary.max, 1), unit);
}

QString ratioTarget(double ratio)
{
    return QStringLiteral("≤ %1× bare: %2×").arg(number(allowedRatio, 2), number(ratio, 2));
}

// Only the ratio is held to a target; a row without one shows the ratio for comparison.
Row startupRow(const QString &what, const QList<double> &program, const QList<double> &bareWindow,
               bool targeted)
{
    const Summary ofProgram = summarize(program);
    const Summary ofBareWindow = summarize(bareWindow);
    // Dividing medians keeps one slow launch from tilting the result: 210 ms against 200 ms gives
    // 1.05, within the limit.
    const double ratio = ofProgram.median / ofBareWindow.median;
    Row row{what, medianAndRange(ofProgram, QStringLiteral("ms")),
            medianAndRange(ofBareWindow, QStringLiteral("ms")),
            QStringLiteral("%1×").arg(number(ratio, 2)), QString()};
    if (targeted) {
        row.target = ratioTarget(ratio);
        row.met = yesOrNo(ratio <= allowedRatio);
    }
    return row;
}

QString wakeUpsAndCpu(const ProcessCounters &counters)
{
    return QStringLiteral("%1 wake-ups, %2 ms CPU")
            .arg(counters.wakeUps)
            .arg(number(double(counters.cpuNanoseconds) / 1e6, 2));
}

} // namespace

QList<Row> startupRows(const StartupComparison &startup)
{
    // The count comes from the program's drawn list alone but is printed for both windows and both
    // rows, so all four lists must be equally long.
    const QString runs =
            QStringLiteral("median (min–max), %1 runs each").arg(startup.program.drawnMs.size());
    return {startupRow(QStringLiteral("Launch to window mapped, ") + runs, startup.program.mappedMs,
                       startup.bareWindow.mappedMs, false),
            startupRow(QStringLiteral("Launch to window shown (first frame drawn), ") + runs,
                       startup.program.drawnMs, startup.bareWindow.drawnMs, true)};
}

Row memoryRow(const IdleCost &program, const IdleCost &bareWindow)
{
    const double ratio = program.peakResidentMiB / bareWindow.peakResidentMiB;
    return {QStringLiteral("Peak resident memory, after the idle runs below"),
            QStringLiteral("%1 MiB").arg(number(program.peakResidentMiB, 1)),
            QStringLiteral("%1 MiB").arg(number(bareWindow.peakResidentMiB, 1)), ratioTarget(ratio),
            yesOrNo(ratio <= allowedRatio)};
}

Row sendRow(const QList<double> &latencies)
{
    // The limit is 10 / 9600 * 1000, about 1.042 ms. Only the median is judged; the 95th
    // percentile is shown for information.
    const Summary summary = summarize(latencies);
    return {QStringLiteral("Send: press of Command1, from letting go, to the first byte at the far "
                           "end, %1 presses")
                    .arg(latencies.size()),
            QStringLiteral("median %1 ms, p95 %2 ms")
                    .arg(number(summary.median, 3), number(summary.percentile95, 3)),
            QStringLiteral("–"),
            QStringLiteral("median < %1 ms (one character)").arg(number(characterTimeMs, 3)),
            yesOrNo(summary.median < characterTimeMs)};
}

QList<Row> receiveRows(const ReceiveCase &receiveCase, const ReceiveTimes &times)
{
    const Summary held = summarize(times.held);
    const Summary drawn = summarize(times.drawn);
    Row row{QStringLiteral("Receive %1: press of Command2, from letting go, to Text2 holding it "
                           "and to the window drawn, %2 presses")
                    .arg(receiveCase.name)
                    .arg(times.held.size()),
            QStringLiteral("held: median %1 ms, max %2 ms; drawn: median %3 ms, max %4 ms")
                    .arg(number(held.median, 2), number(held.max, 2), number(drawn.median, 2),
                         number(drawn.max, 2)),
            QStringLiteral("–"), QString(), QString()};
    // A case's own target wins over the one for its size: 4 MiB of random bytes is held to 50 ms,
    // 4 MiB of ASCII to 200 ms.
    const double targetMs = receiveCase.drawnTargetMs > 0
            ? receiveCase.drawnTargetMs
            : receiveTargetMs(receiveCase.bytes.size());
    if (targetMs > 0) {
        row.target = QStringLiteral("drawn: median ≤ %1 ms").arg(targetMs);
        row.met = yesOrNo(drawn.median <= targetMs);
    }
    if (receiveCase.bytes.size() != largestReceiveSize)
        return {row};

    // receiveTimes() times no clear before its first press, so this list is one shorter than held:
    // five receives give four clears.
    const Summary cleared = summarize(times.cleared);
    return {row,
            {QStringLiteral("Resident memory at its highest while receiving %1, above the window "
                            "shown idle (of it, pages of mapped files: fonts, libraries)")
                     .arg(receiveCase.name),
             QStringLiteral("%1 MiB (%2 MiB)")
                     .arg(number(times.peakAboveIdleMiB, 1),
                          number(times.mappedFilesAboveIdleMiB, 1)),
             QStringLiteral("–"), QStringLiteral("≤ %1 MiB").arg(largestReceiveMemoryMiB),
             yesOrNo(times.peakAboveIdleMiB <= largestReceiveMemoryMiB)},
            {QStringLiteral("Clear after receiving %1: press of Command3, from letting go, to the "
                            "window drawn, %2 presses")
                     .arg(receiveCase.name)
                     .arg(times.cleared.size()),
             QStringLiteral("median %1 ms, max %2 ms")
                     .arg(number(cleared.median, 2), number(cleared.max, 2)),
             QStringLiteral("–"), QStringLiteral("≤ %1 ms").arg(clearAfterLargestReceiveMs),
             yesOrNo(cleared.max <= clearAfterLargestReceiveMs)}};
}

QList<Row> idleRows(const IdleCost &program, const IdleCost &bareWindow, std::chrono::seconds span,
                    int focusedSpans)
{
    const auto spanMs = std::chrono::milliseconds(span).count();
    // The flash time covers a whole on-and-off cycle, so half of it is one blink: 10 s at 1000 ms
    // gives 20. A bare window woken 60 times then sets the limit at 60 * 21 / 20 = 63. Multiplying
    // first matters, as 21 / 20 alone truncates to 1.
    const int blinks = int(spanMs / (QGuiApplication::styleHints()->cursorFlashTime() / 2));
    // The bare window does nothing but blink, so its count is what the blinks cost. One span can
    // catch one blink more than the other.
    const qint64 blinkWakeUps = bareWindow.focused.wakeUps * (blinks + 1) / blinks;
    // Only %1 is filled here; %2 stays in the text until each row below puts its focus state
    // there.
    const QString what = QStringLiteral("Idle %1 s, window %2").arg(span.count());
    return {{what.arg(QStringLiteral("unfocused")), wakeUpsAndCpu(program.unfocused),
             wakeUpsAndCpu(bareWindow.unfocused), QStringLiteral("no wake-ups"),
             yesOrNo(program.unfocused.wakeUps == 0)},
            {what.arg(QStringLiteral("focused (median of %1 spans)").arg(focusedSpans)),
             wakeUpsAndCpu(program.focused), wakeUpsAndCpu(bareWindow.focused),
             QStringLiteral("only the cursor's %1 blinks: ≤ %2 wake-ups")
                     .arg(blinks)
                     .arg(blinkWakeUps),
             yesOrNo(program.focused.wakeUps <= blinkWakeUps)}};
}

// Cells are written as they stand, so a | inside one would split it. Header, separator and rows
// each have five columns and must change together.
void printTable(const QList<Row> &rows)
{
    std::printf("| What | serial-text-exchange | bare window | Target | Met |\n");
    std::printf("|---|---|---|---|---|\n");
    for (const Row &row : rows) {
        std::printf("| %s | %s | %s | %s | %s |\n", qPrintable(row.what), qPrintable(row.program),
                    qPrintable(row.bareWindow), qPrintable(row.target), qPrintable(row.met));
    }
}
