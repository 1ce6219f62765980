// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#include "textcodec.h"

#include "codepage950bytes.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

using codepage950::firstLeadByte;
using codepage950::isLeadByte;
using codepage950::isTrailByte;
using codepage950::lastLeadByte;

// Code page 950 has no character 0xFF, and converters disagree on it: ICU's windows-950 table
// reads it as U+F8F8, a private-use character, and Wine's code page 950 as U+FFFD. It is never
// looked up, so that it shows as U+FFFD everywhere, as every other byte that is no character does.
constexpr char noCharacterByte = char(0xFF);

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

// Every byte below the lead bytes, and every lead byte with a trail byte, is one character
// whatever stands around it, so the converter is asked for each of them once, and received text
// is looked up. Converters spend most on what line noise is made of, invalid and unassigned codes:
// ICU took some 50 ms for 4 MiB of random bytes, which a device at the wrong speed sends.
class TextCodec::DecodeTable
{
public:
    // Code page 950 gives one character for each code, which the table test checks on each
    // platform; a code the converter gave anything else for would show as no character.
    explicit DecodeTable(const Converter &converter)
    {
        single.fill(QChar::ReplacementCharacter);
        QByteArray singles;
        for (int byte = 0; byte < int(single.size()); ++byte)
            singles += char(byte);
        const QString singleCharacters = converter.decodeWhole(singles);
        if (singleCharacters.size() == singles.size())
            std::copy(singleCharacters.cbegin(), singleCharacters.cend(), single.begin());

        // One call for all pairs, each followed by a line feed, which is no trail byte and so
        // ends whatever the pair before it gave.
        QByteArray pairs;
        forEachPair([&](uchar lead, uchar trail) {
            pairs.append(char(lead)).append(char(trail)).append('\n');
        });
        const QString pairCharacters = converter.decodeWhole(pairs);
        qsizetype at = 0;
        forEachPair([&](uchar lead, uchar trail) {
            const qsizetype end = at < 0 ? -1 : pairCharacters.indexOf(u'\n', at);
            if (end == at + 1)
                pair[pairIndex(lead, trail)] = pairCharacters[at];
            at = end < 0 ? -1 : end + 1;
        });
    }

    QChar pairOf(uchar lead, uchar trail) const { return pair[pairIndex(lead, trail)]; }
    // 0xFF, or a lead byte with nothing it can take, is no character.
    QChar singleByte(uchar byte) const
    {
        return byte < single.size() ? single[byte] : QChar(QChar::ReplacementCharacter);
    }

private:
    static size_t pairIndex(uchar lead, uchar trail)
    {
        return size_t(lead - firstLeadByte) * 256u + trail;
    }

    template <typename Action>
    static void forEachPair(Action action)
    {
        for (int lead = firstLeadByte; lead <= lastLeadByte; ++lead) {
            for (int trail = 0; trail <= 0xFF; ++trail) {
                if (isTrailByte(uchar(trail)))
                    action(uchar(lead), uchar(trail));
            }
        }
    }

    std::array<QChar, firstLeadByte> single;
    std::vector<QChar> pair = std::vector<QChar>((lastLeadByte - firstLeadByte + 1) * 256,
                                                 QChar(QChar::ReplacementCharacter));
};

QString TextCodec::decode(QByteArrayView bytes)
{
    if (!table)
        table = std::make_unique<DecodeTable>(*converter);
    QByteArray joined;
    if (!heldBytes.isEmpty()) {
        joined = heldBytes + bytes.toByteArray();
        bytes = joined;
    }
    // At most one character a byte; the part never written is never touched either.
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    const auto *in = reinterpret_cast<const uchar *>(bytes.data());
    const uchar *const end = in + bytes.size();
    while (in < end) {
        if (!isLeadByte(*in)) {
            *out++ = table->singleByte(*in++);
        } else if (in + 1 == end) {
            // Its trail byte may come with the next read.
            break;
        } else if (isTrailByte(in[1])) {
            *out++ = table->pairOf(in[0], in[1]);
            in += 2;
        } else {
            // A lead byte with nothing it can take: the next byte starts afresh.
            *out++ = QChar::ReplacementCharacter;
            ++in;
        }
    }
    text.truncate(out - text.constData());
    heldBytes = QByteArray(reinterpret_cast<const char *>(in), end - in);
    return text;
}

qsizetype TextCodec::dropHeldBytes()
{
    const qsizetype count = heldBytes.size();
    heldBytes.clear();
    return count;
}
