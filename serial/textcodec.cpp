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

// Code page 950 has no character 0xFF, and converters disagree on it: ICU's windows-950 table
// reads it as U+F8F8, a private-use character, and Wine's code page 950 as U+FFFD. It is kept from
// them, so that it shows as U+FFFD everywhere, as every other byte that is no character does.
constexpr char noCharacterByte = char(0xFF);

// How many bytes the character at `i` takes: 0 for a lead byte that is the last byte, whose
// trail may still come.
qsizetype characterLength(QByteArrayView bytes, qsizetype i)
{
    if (!isLeadByte(uchar(bytes[i])))
        return 1;
    if (i + 1 == bytes.size())
        return 0;
    return isTrailByte(uchar(bytes[i + 1])) ? 2 : 1;
}

// 0xFF, or a lead byte before one: converters would drop such a lead byte once 0xFF is cut off
// after it (ICU does), instead of showing it as U+FFFD.
bool isNoCharacterKeptFromConverter(QByteArrayView bytes, qsizetype i)
{
    return bytes[i] == noCharacterByte
            || (isLeadByte(uchar(bytes[i])) && i + 1 < bytes.size()
                && bytes[i + 1] == noCharacterByte);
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
        // U+F8F8 goes out as 0xFF through both converters, and 0xFF reads back as no character.
        const bool lacking = encoded.isEmpty() || encoded.contains(noCharacterByte);
        bytes += lacking ? QByteArray("?") : encoded;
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
    QString text;
    qsizetype runStart = 0;
    qsizetype i = 0;
    while (i < bytes.size()) {
        const qsizetype length = characterLength(bytes, i);
        if (length == 0)
            break;
        if (isNoCharacterKeptFromConverter(bytes, i)) {
            // A converter costs more to call than a byte costs to convert: a run of 0xFF would
            // otherwise call it once for every byte, with nothing to convert.
            if (i > runStart)
                text += converter->decodeWhole(bytes.sliced(runStart, i - runStart));
            text += QChar::ReplacementCharacter;
            runStart = i + length;
        }
        i += length;
    }
    text += converter->decodeWhole(bytes.sliced(runStart, i - runStart));
    heldBytes = bytes.sliced(i).toByteArray();
    return text;
}

qsizetype TextCodec::dropHeldBytes()
{
    const qsizetype count = heldBytes.size();
    heldBytes.clear();
    return count;
}
