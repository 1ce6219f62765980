// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#include "textcodec.h"

#include <QtGlobal>

#include <windows.h>

// The system's own code page 950, the one Traditional Chinese Windows converts with. Qt's Windows
// builds have no ICU and so no "Big5" converter of their own.
namespace {

constexpr UINT noCodePage = 0;
constexpr UINT big5CodePage = 950;

UINT codePageFor(const char *encoding)
{
    return qstricmp(encoding, "Big5") == 0 && IsValidCodePage(big5CodePage) ? big5CodePage
                                                                            : noCodePage;
}

bool isLeadByte(uchar byte)
{
    return byte >= 0x81 && byte <= 0xFE;
}

bool isTrailByte(uchar byte)
{
    return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFE);
}

// Bytes that make whole characters; empty when any of them is no character of the code page.
QString convertStrictly(UINT codePage, QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return {};
    const int size = int(bytes.size());
    const int length =
            MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
    if (length <= 0)
        return {};
    QString text(length, Qt::Uninitialized);
    MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), size,
                        reinterpret_cast<wchar_t *>(text.data()), length);
    return text;
}

// One character's bytes, or U+FFFD for a pair (or a single byte) the code page does not define.
QString convertOneCharacter(UINT codePage, QByteArrayView bytes)
{
    const QString text = convertStrictly(codePage, bytes);
    return text.isEmpty() ? QString(QChar::ReplacementCharacter) : text;
}

} // namespace

struct TextCodec::Converter::State
{
    UINT codePage;
};

TextCodec::Converter::Converter(const char *encoding)
    : state(std::make_unique<State>(State{codePageFor(encoding)}))
{
}

TextCodec::Converter::~Converter() = default;

bool TextCodec::Converter::isValid() const
{
    return state->codePage != noCodePage;
}

QByteArray TextCodec::Converter::encodeCharacter(QStringView character) const
{
    // Without WC_NO_BEST_FIT_CHARS Windows sends a look-alike (é as 'e') instead of admitting it
    // has no such character.
    const auto *wide = reinterpret_cast<const wchar_t *>(character.utf16());
    const int size = int(character.size());
    char bytes[8];
    BOOL usedDefault = FALSE;
    const int length = WideCharToMultiByte(state->codePage, WC_NO_BEST_FIT_CHARS, wide, size, bytes,
                                           int(sizeof bytes), "?", &usedDefault);
    if (length <= 0 || usedDefault)
        return {};
    return QByteArray(bytes, length);
}

// Windows' own handling of invalid input differs between versions (and from Wine's), so the bytes
// are split here by the code page's structure and only runs of whole characters are handed over.
// A run that the system refuses is converted a character at a time to find the bad ones.
QString TextCodec::Converter::decodeWhole(QByteArrayView bytes) const
{
    QString text;
    text.reserve(bytes.size());
    qsizetype runStart = 0;
    const auto convertRun = [&](qsizetype end) {
        const QByteArrayView run = bytes.sliced(runStart, end - runStart);
        const QString converted = convertStrictly(state->codePage, run);
        if (!converted.isEmpty() || run.isEmpty()) {
            text += converted;
            return;
        }
        qsizetype i = 0;
        while (i < run.size()) {
            const qsizetype length = isLeadByte(uchar(run[i])) ? 2 : 1;
            text += convertOneCharacter(state->codePage, run.sliced(i, length));
            i += length;
        }
    };

    qsizetype i = 0;
    while (i < bytes.size()) {
        if (!isLeadByte(uchar(bytes[i]))) {
            ++i;
        } else if (i + 1 < bytes.size() && isTrailByte(uchar(bytes[i + 1]))) {
            i += 2;
        } else {
            // A lead byte with nothing it can take: one U+FFFD, and the next byte starts afresh.
            convertRun(i);
            text += QChar::ReplacementCharacter;
            runStart = ++i;
        }
    }
    convertRun(bytes.size());
    return text;
}
