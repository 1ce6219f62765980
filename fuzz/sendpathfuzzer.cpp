// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

// Any UTF-16 through the encoder, lone surrogates, characters beyond the basic plane, U+FEFF and
// U+F8F8 among them: the bytes are exactly those tests/codepage950.txt gives, character by
// character, each character the code page lacks one '?'; 0xFF never goes out; and the encoder
// keeps nothing from one send to the next, so that one encoder for every input gives what the
// table gives, and a text split between two sends gives what it gives whole.
#include "codepage950.h"
#include "fuzzcheck.h"
#include "textcodec.h"

#include <cstdint>

namespace {

// A surrogate pair is one character, which code page 950 lacks.
QByteArray bytesFromTheTable(QStringView text)
{
    QByteArray bytes;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            bytes += '?';
            ++i;
        } else {
            bytes += codePage950().bytesSentFor(text[i].unicode());
        }
    }
    return bytes;
}

QByteArray codePoints(QStringView text)
{
    QByteArray points;
    for (const QChar c : text)
        points += QByteArray::number(c.unicode(), 16) + ' ';
    return points;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const TextCodec codec("Big5");
    if (size < 1)
        return 0;
    // The first byte says where to split; the rest is the text, two bytes a code unit.
    QString text;
    for (size_t at = 1; at + 1 < size; at += 2)
        text += QChar(char16_t(data[at] | data[at + 1] << 8));

    const QByteArray sent = codec.encode(text);
    const QByteArray expected = bytesFromTheTable(text);
    FUZZ_CHECK(sent == expected, "%s went out as %s, the table gives %s",
               codePoints(text).constData(), sent.toHex(' ').constData(),
               expected.toHex(' ').constData());
    FUZZ_CHECK(!sent.contains(char(0xFF)), "%s went out with FF", codePoints(text).constData());

    qsizetype split = text.isEmpty() ? 0 : data[0] % (text.size() + 1);
    // Split between the halves of a pair, each half is a character of its own.
    if (split > 0 && split < text.size() && text[split - 1].isHighSurrogate()
        && text[split].isLowSurrogate())
        --split;
    const QStringView view(text);
    const QByteArray inTwo = codec.encode(view.first(split)) + codec.encode(view.sliced(split));
    FUZZ_CHECK(inTwo == sent, "%s split at %lld went out as %s", codePoints(text).constData(),
               qint64(split), inTwo.toHex(' ').constData());
    return 0;
}
