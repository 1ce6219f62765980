// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#include "codepage950table.h"

#include <QRegularExpression>

namespace {

constexpr char16_t lastSingleByteCharacter = 0x80;

QByteArray bytesOfPair(quint16 pair)
{
    return QByteArray(1, char(pair >> 8)) + char(pair & 0xFF);
}

} // namespace

QString CodePage950Table::load(const QString &text)
{
    static const QRegularExpression row(QStringLiteral("^([0-9A-F]{4}) (.+)$"));
    static const QRegularExpression sent(QStringLiteral("^U\\+([0-9A-F]{4}) ([0-9A-F]+)$"));
    for (const QString &line : text.split(u'\n')) {
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (const QRegularExpressionMatch match = sent.match(line); match.hasMatch()) {
            const char16_t character = char16_t(match.captured(1).toUShort(nullptr, 16));
            exceptionalBytes[character] = QByteArray::fromHex(match.captured(2).toLatin1());
        } else if (const QRegularExpressionMatch match = row.match(line); match.hasMatch()) {
            quint16 pair = match.captured(1).toUShort(nullptr, 16);
            for (const QChar character : match.captured(2)) {
                if (!isLeadByte(pair >> 8) || !isTrailByte(pair & 0xFF))
                    return QStringLiteral("a row runs past its lead byte: ") + line;
                if (character != QChar::ReplacementCharacter) {
                    characterOfPair[pair] = character;
                    pairsReadingAs[character.unicode()] += pair;
                }
                pair += (pair & 0xFF) == 0x7E ? 2 : 1;
            }
        } else {
            return QStringLiteral("not understood: ") + line;
        }
    }
    return characterOfPair.isEmpty() ? QStringLiteral("no pairs") : QString();
}

QString CodePage950Table::readingOf(uchar byte) const
{
    return byte <= lastSingleByteCharacter ? QString(QChar(byte))
                                           : QString(QChar::ReplacementCharacter);
}

QString CodePage950Table::readingOf(uchar lead, uchar second) const
{
    if (!isTrailByte(second))
        return QChar::ReplacementCharacter + readingOf(second);
    return characterOfPair.value(quint16(lead << 8 | second), QChar::ReplacementCharacter);
}

QByteArray CodePage950Table::bytesSentFor(char16_t character) const
{
    if (exceptionalBytes.contains(character))
        return exceptionalBytes.value(character);
    if (character <= lastSingleByteCharacter)
        return QByteArray(1, char(character));
    const QList<quint16> pairs = pairsReadingAs.value(character);
    return pairs.size() == 1 ? bytesOfPair(pairs.first()) : QByteArray("?");
}
