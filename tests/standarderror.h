// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QFile>
#include <QStringList>
#include <QTemporaryFile>

#include <cstdio>
#include <unistd.h>

// Keeps what this process writes to standard error, from now until it is destroyed, in a file
// of its own, so that a test can read the lines the code under test wrote there.
class StandardErrorCapture
{
public:
    StandardErrorCapture()
    {
        kept.open();
        std::fflush(stderr);
        ::dup2(kept.handle(), STDERR_FILENO);
    }
    ~StandardErrorCapture()
    {
        std::fflush(stderr);
        ::dup2(original, STDERR_FILENO);
        ::close(original);
    }
    StandardErrorCapture(const StandardErrorCapture &) = delete;
    StandardErrorCapture &operator=(const StandardErrorCapture &) = delete;

    // The lines that contain `part`.
    QStringList linesWith(const QString &part) const
    {
        std::fflush(stderr);
        QFile written(kept.fileName());
        written.open(QIODevice::ReadOnly);
        return QString::fromUtf8(written.readAll()).split(u'\n').filter(part);
    }

private:
    int original = ::dup(STDERR_FILENO);
    QTemporaryFile kept;
};
