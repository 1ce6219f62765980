// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

// Bytes from the line, in chunks and fetches the fuzzer chooses, through the receive buffer with
// a capacity it chooses too, so that some are dropped: the text each fetch gives and the bytes
// it counts as dropped are those of a receive buffer and a decoder written here from
// tests/codepage950.txt and the buffer's rules; decoded in pieces, the bytes give what they give
// whole; every byte ends as text, as a lead byte held for its trail or as counted; no more than
// one byte is ever held; and no text holds half a surrogate pair.
#include "codepage950.h"
#include "fuzzcheck.h"
#include "receivebuffer.h"
#include "textcodec.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace {

constexpr const char *encoding = "Big5";

// Code page 950 read byte by byte from the table, holding a lead byte at the end for the next
// piece. It reads the bytes by the table's rules (tests/codepage950table.h), never by the codec's
// (serial/codepage950bytes.h): an oracle of its own, which a fault in the codec's rules cannot
// follow.
class ModelDecoder
{
public:
    QString decode(QByteArrayView bytes)
    {
        QString text;
        for (const char byte : bytes) {
            const auto b = uchar(byte);
            if (const std::optional<uchar> lead = std::exchange(held, std::nullopt)) {
                if (CodePage950Table::isTrailByte(b)) {
                    text += codePage950().readingOf(*lead, b);
                    consumed += 2;
                    continue;
                }
                // The lead byte stands alone, and this one is read afresh.
                text += QChar(QChar::ReplacementCharacter);
                ++consumed;
            }
            if (CodePage950Table::isLeadByte(b)) {
                held = b;
            } else {
                text += codePage950().readingOf(b);
                ++consumed;
            }
        }
        return text;
    }
    qsizetype dropHeld() { return std::exchange(held, std::nullopt) ? 1 : 0; }
    qsizetype heldCount() const { return held ? 1 : 0; }
    qint64 consumedCount() const { return consumed; }

private:
    std::optional<uchar> held;
    qint64 consumed = 0;
};

// The receive buffer's rules: what does not fit is dropped and counted, and a lead byte held
// before such a gap is dropped and counted at the next fetch.
class ModelBuffer
{
public:
    explicit ModelBuffer(qsizetype capacity) : capacity(capacity) { }

    void append(QByteArrayView bytes)
    {
        const qsizetype kept = std::min(bytes.size(), capacity - held.size());
        held += bytes.first(kept);
        if (kept < bytes.size()) {
            dropped += bytes.size() - kept;
            gap = true;
        }
    }
    QString take()
    {
        const QString text = decoder.decode(held);
        held.clear();
        if (std::exchange(gap, false))
            dropped += decoder.dropHeld();
        return text;
    }
    qint64 takeDropped() { return std::exchange(dropped, 0); }
    const ModelDecoder &modelDecoder() const { return decoder; }

private:
    qsizetype capacity;
    QByteArray held;
    qint64 dropped = 0;
    bool gap = false;
    ModelDecoder decoder;
};

bool hasLoneSurrogate(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            return true;
    }
    return false;
}

QByteArray hex(QByteArrayView bytes)
{
    return bytes.toByteArray().toHex(' ');
}

QByteArray codePoints(const QString &text)
{
    QByteArray points;
    for (const QChar c : text)
        points += QByteArray::number(c.unicode(), 16) + ' ';
    return points;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    // Chunks of up to 600 bytes into at most 300: bytes are dropped often, and sometimes never.
    const auto capacity = qsizetype(input.ConsumeIntegralInRange<int>(0, 300));

    // Made once each, since a codec builds its table the first time it decodes, which costs far
    // more than an input: each run ends with nothing held and nothing counted, as a new one.
    static std::map<qsizetype, std::unique_ptr<ReceiveBuffer>> limitedOfCapacity;
    std::unique_ptr<ReceiveBuffer> &limitedOne = limitedOfCapacity[capacity];
    if (!limitedOne)
        limitedOne = std::make_unique<ReceiveBuffer>(capacity, encoding);
    ReceiveBuffer &limited = *limitedOne;
    static ReceiveBuffer unlimited(std::numeric_limits<qsizetype>::max() / 2, encoding);
    static TextCodec piecewise(encoding);
    static TextCodec whole(encoding);
    ModelBuffer model(capacity);
    QByteArray all;
    QString unlimitedText;
    QString piecewiseText;
    qint64 dropped = 0;

    const auto fetch = [&] {
        const QString text = limited.takeText();
        const QString expected = model.take();
        FUZZ_CHECK(text == expected, "got %s, the table gives %s", codePoints(text).constData(),
                   codePoints(expected).constData());
        const qint64 count = limited.takeDroppedByteCount();
        FUZZ_CHECK(count == model.takeDropped(), "%lld counted as dropped", qint64(count));
        dropped += count;
        FUZZ_CHECK(!hasLoneSurrogate(text), "%s", codePoints(text).constData());
        unlimitedText += unlimited.takeText();
        FUZZ_CHECK(unlimited.takeDroppedByteCount() == 0, "an unlimited buffer dropped bytes");
    };
    while (input.remaining_bytes() > 0) {
        if (input.ConsumeBool()) {
            fetch();
            continue;
        }
        const std::string chunk =
                input.ConsumeBytesAsString(input.ConsumeIntegralInRange<size_t>(0, 600));
        const QByteArrayView bytes(chunk.data(), qsizetype(chunk.size()));
        limited.append(bytes);
        model.append(bytes);
        unlimited.append(bytes);
        piecewiseText += piecewise.decode(bytes);
        all += bytes;
    }
    fetch();

    const QString wholeText = whole.decode(all);
    FUZZ_CHECK(unlimitedText == wholeText, "fetched in pieces %s, whole %s",
               codePoints(unlimitedText).constData(), codePoints(wholeText).constData());
    FUZZ_CHECK(piecewiseText == wholeText, "decoded in pieces %s, whole %s",
               codePoints(piecewiseText).constData(), codePoints(wholeText).constData());
    const qsizetype heldWhole = whole.dropHeldBytes();
    FUZZ_CHECK(heldWhole == piecewise.dropHeldBytes(), "pieces and whole hold different bytes");
    FUZZ_CHECK(heldWhole <= 1 && (heldWhole == 0 || CodePage950Table::isLeadByte(all.back())),
               "%lld bytes held after %s", qint64(heldWhole),
               hex(all.last(std::min<qsizetype>(all.size(), 4))).constData());

    // A line end, which is no trail byte, shows a lead byte still held, or one lost unseen.
    limited.append("\n");
    model.append("\n");
    unlimited.append("\n");
    unlimited.takeText();
    const QString last = limited.takeText();
    FUZZ_CHECK(last == model.take(), "the last fetch gave %s", codePoints(last).constData());
    const qint64 lastDropped = limited.takeDroppedByteCount();
    FUZZ_CHECK(lastDropped == model.takeDropped(), "%lld counted", lastDropped);
    dropped += lastDropped;

    // Every byte shown or counted.
    const ModelDecoder &decoder = model.modelDecoder();
    FUZZ_CHECK(decoder.heldCount() == 0 && decoder.consumedCount() + dropped == all.size() + 1,
               "%lld shown, %lld dropped of %lld", decoder.consumedCount(), dropped,
               qint64(all.size() + 1));
    return 0;
}
