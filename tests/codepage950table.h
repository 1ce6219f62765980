// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

// Code page 950 as tests/codepage950.txt writes it down, with the rules its header states: what
// each byte and each two bytes read as, and the bytes each character is sent as.
class CodePage950Table
{
public:
    // Reads the table from the text of codepage950.txt; an empty string when all was understood,
    // or else what was not.
    QString load(const QString &text);

    // A byte that is no lead byte, alone.
    QString readingOf(uchar byte) const;
    QString readingOf(uchar lead, uchar second) const;
    QByteArray bytesSentFor(char16_t character) const;

    static bool isLeadByte(uchar byte) { return byte >= 0x81 && byte <= 0xFE; }

private:
    QHash<quint16, QChar> characterOfPair;
    QHash<char16_t, QList<quint16>> pairsReadingAs;
    QHash<char16_t, QByteArray> exceptionalBytes;
};
