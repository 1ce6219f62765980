// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#include "idlebench.h"

#include "runningprogram.h"

#include <QList>

#include <algorithm>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Long enough for the first paints, and for the repaint a change of focus brings, to be over.
constexpr auto settle = 2s;

ProcessCounters countOver(pid_t pid, std::chrono::seconds span)
{
    const ProcessCounters before = countersOf(pid);
    std::this_thread::sleep_for(span);
    return countersOf(pid) - before;
}

} // namespace

IdleCost measureIdle(ScreenWatch &watch, const QString &path, std::chrono::seconds span,
                     int focusedSpans)
{
    const RunningProgram program(path);
    const ScreenWatch::Shown shown = program.awaitWindow(watch);

    IdleCost cost;
    watch.unfocus();
    std::this_thread::sleep_for(settle);
    cost.unfocused = countOver(program.pid(), span);

    // A blinking cursor wakes the window a few times a second, and now and then a thread waits
    // for a lock as well; the middle of several spans is steadier than any one of them.
    watch.focus(shown.window);
    std::this_thread::sleep_for(settle);
    QList<ProcessCounters> focused;
    for (int spanNumber = 0; spanNumber < focusedSpans; ++spanNumber)
        focused += countOver(program.pid(), span);
    std::sort(focused.begin(), focused.end(),
              [](const auto &a, const auto &b) { return a.wakeUps < b.wakeUps; });
    cost.focused = focused.at(focused.size() / 2);

    cost.peakResidentMiB = double(peakResidentKiB(program.pid())) / 1024;
    return cost;
}
