// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include "codepage950table.h"

#include <QFile>

#include <cstdio>
#include <cstdlib>

// Code page 950 as tests/codepage950.txt writes it down, read once: the fuzzers hold the codec to
// it as tst_textcodec does.
inline const CodePage950Table &codePage950()
{
    static const CodePage950Table table = [] {
        CodePage950Table read;
        QFile file(QStringLiteral(CODEPAGE950_TABLE));
        const QString problem = file.open(QIODevice::ReadOnly)
                ? read.load(QString::fromUtf8(file.readAll()))
                : file.errorString();
        if (!problem.isEmpty()) {
            std::fprintf(stderr, "%s: %s\n", CODEPAGE950_TABLE, qPrintable(problem));
            std::abort();
        }
        return read;
    }();
    return table;
}
