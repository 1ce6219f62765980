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

    // The table's byte rules, as its header states them. They are written here again, apart from
    // the codec's own (serial/codepage950bytes.h), so that the tests hold the codec to the table
    // and not to itself.
    static constexpr uchar firstLeadByte = 0x81;
    static constexpr uchar lastLeadByte = 0xFE;
    static bool isLeadByte(uchar byte) { return byte >= firstLeadByte && byte <= lastLeadByte; }
    static bool isTrailByte(uchar byte)
    {
        return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFE);
    }

private:
    QHash<quint16, QChar> characterOfPair;
    QHash<char16_t, QList<quint16>> pairsReadingAs;
    QHash<char16_t, QByteArray> exceptionalBytes;
};
