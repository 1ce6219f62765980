// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#include "runningprogram.h"

#include "portnamespace.h"

#include <cerrno>
#include <csignal>
#include <stdexcept>

#include <sys/wait.h>

using namespace std::chrono_literals;

RunningProgram::RunningProgram(const QString &path) : programPath(path)
{
    launchTime = ScreenWatch::Clock::now();
    const portnamespace::Launch launch = portnamespace::launchWithDeviceAtPortOne(
            line.slavePath().toStdString(), {path.toStdString()});
    if (!launch.started())
        throw std::runtime_error(launch.failure);
    processId = launch.pid;
}

RunningProgram::~RunningProgram()
{
    ::kill(processId, SIGTERM);
    while (::waitpid(processId, nullptr, 0) < 0 && errno == EINTR) { }
}

ScreenWatch::Shown RunningProgram::awaitWindow(ScreenWatch &watch) const
{
    // Far beyond any start seen here, even with cold caches.
    const auto shown = watch.awaitShown(processId, launchTime + 20s);
    if (!shown)
        throw std::runtime_error(programPath.toStdString() + " showed no window");
    return *shown;
}
