// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#include "startupbench.h"

#include "runningprogram.h"

#include <thread>

using namespace std::chrono_literals;

namespace {

// Lets the X server finish with the window that was just closed before the next start.
constexpr auto pauseBetweenRuns = 300ms;

double milliseconds(ScreenWatch::Clock::duration span)
{
    return std::chrono::duration<double, std::milli>(span).count();
}

void startOnce(ScreenWatch &watch, const QString &path, StartupRuns &runs)
{
    const RunningProgram program(path);
    const ScreenWatch::Shown shown = program.awaitWindow(watch);
    runs.mappedMs += milliseconds(shown.mapped - program.launchedAt());
    runs.drawnMs += milliseconds(shown.drawn - program.launchedAt());
    std::this_thread::sleep_for(pauseBetweenRuns);
}

} // namespace

StartupComparison compareStartup(ScreenWatch &watch, const QString &program,
                                 const QString &bareWindow, int runs)
{
    StartupComparison warmUp;
    startOnce(watch, program, warmUp.program);
    startOnce(watch, bareWindow, warmUp.bareWindow);
    StartupComparison comparison;
    for (int run = 0; run < runs; ++run) {
        // Each goes first in every other round, so neither always inherits the other's leftovers.
        if (run % 2 == 0) {
            startOnce(watch, program, comparison.program);
            startOnce(watch, bareWindow, comparison.bareWindow);
        } else {
            startOnce(watch, bareWindow, comparison.bareWindow);
            startOnce(watch, program, comparison.program);
        }
    }
    return comparison;
}
