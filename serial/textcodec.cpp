// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#include "textcodec.h"

namespace {

// Code page 950's byte structure, as ICU's windows-950 reads it: a lead byte takes the next byte
// with it when that can be a trail byte, and the pair is one character or one U+FFFD.
bool isLeadByte(uchar byte)
{
    return byte >= 0x81 && byte <= 0xFE;
}

bool isTrailByte(uchar byte)
{
    return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFE);
}

// Where the bytes stop making whole characters: before a lead byte that is the last byte.
qsizetype wholeCharactersEnd(QByteArrayView bytes)
{
    qsizetype i = 0;
    while (i < bytes.size()) {
        if (!isLeadByte(uchar(bytes[i])))
            i += 1;
        else if (i + 1 == bytes.size())
            return i;
        else
            i += isTrailByte(uchar(bytes[i + 1])) ? 2 : 1;
    }
    return i;
}

} // namespace

TextCodec::TextCodec(const char *encoding) : converter(std::make_unique<Converter>(encoding)) { }

TextCodec::~TextCodec() = default;

bool TextCodec::isAvailable() const
{
    return converter->isValid();
}

// One character at a time outside ASCII, because converters skip some characters they cannot
// encode instead of substituting them: ICU drops default-ignorable ones (U+200B, U+FEFF, variation
// selectors) and lone surrogates, and the user would never learn they were not sent.
QByteArray TextCodec::encode(QStringView text) const
{
    QByteArray bytes;
    bytes.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c.unicode() < 0x80) {
            bytes += char(c.unicode());
            ++i;
            continue;
        }
        const qsizetype length =
                c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
        const QByteArray encoded = converter->encodeCharacter(text.sliced(i, length));
        bytes += encoded.isEmpty() ? QByteArray("?") : encoded;
        i += length;
    }
    return bytes;
}

QString TextCodec::decode(QByteArrayView bytes)
{
    QByteArray joined;
    if (!heldBytes.isEmpty()) {
        joined = heldBytes + bytes.toByteArray();
        bytes = joined;
    }
    const qsizetype end = wholeCharactersEnd(bytes);
    const QString text = converter->decodeWhole(bytes.first(end));
    heldBytes = bytes.sliced(end).toByteArray();
    return text;
}

qsizetype TextCodec::dropHeldBytes()
{
    const qsizetype count = heldBytes.size();
    heldBytes.clear();
    return count;
}
