// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#include "processcounters.h"

#include <QDir>
#include <QFile>

#include <stdexcept>

namespace {

QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

qint64 statusField(const QByteArray &status, QByteArrayView name)
{
    const QByteArray label = name.toByteArray() + ':';
    for (const QByteArray &line : status.split('\n')) {
        if (line.startsWith(label))
            return line.mid(label.size()).trimmed().split(' ').first().toLongLong();
    }
    throw std::runtime_error("no " + name.toByteArray().toStdString() + " in /proc status");
}

} // namespace

ProcessCounters countersOf(pid_t pid)
{
    // Per thread, because the process's own status counts only its main thread's switches, and
    // schedstat rather than stat, whose CPU times come in 10 ms ticks: an idle window uses less.
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    ProcessCounters counters;
    for (const QString &thread : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString threadPath = tasks + QLatin1Char('/') + thread;
        const QByteArray status = contentsOf(threadPath + QStringLiteral("/status"));
        counters.wakeUps += statusField(status, "voluntary_ctxt_switches");
        const QByteArray schedstat = contentsOf(threadPath + QStringLiteral("/schedstat"));
        counters.cpuNanoseconds += schedstat.left(schedstat.indexOf(' ')).toLongLong();
    }
    return counters;
}

qint64 restartOwnPeakResidentKiB()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    // "5" resets the peak resident set size (Linux's Documentation/filesystems/proc.rst).
    if (!clearRefs.open(QIODevice::WriteOnly) || clearRefs.write("5") != 1)
        throw std::runtime_error("the peak resident size cannot be restarted");
    clearRefs.close();
    return statusField(contentsOf(QStringLiteral("/proc/self/status")), "VmRSS");
}

qint64 ownResidentFileKiB()
{
    return statusField(contentsOf(QStringLiteral("/proc/self/status")), "RssFile");
}

qint64 peakResidentKiB(pid_t pid)
{
    return statusField(contentsOf(QStringLiteral("/proc/%1/status").arg(pid)), "VmHWM");
}
