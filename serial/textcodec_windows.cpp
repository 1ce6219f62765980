// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#include "textcodec.h"

#include "codepage950bytes.h"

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

// Windows' own handling of invalid input differs between versions (and from Wine's), so the
// system is only handed whole characters. Bytes that it refuses are converted a character at a time
// to find the bad ones.
QString TextCodec::Converter::decodeWhole(QByteArrayView bytes) const
{
    if (const QString text = convertStrictly(state->codePage, bytes); !text.isEmpty())
        return text;
    QString text;
    text.reserve(bytes.size());
    qsizetype i = 0;
    while (i < bytes.size()) {
        const qsizetype length = codepage950::isLeadByte(uchar(bytes[i])) ? 2 : 1;
        text += convertOneCharacter(state->codePage, bytes.sliced(i, length));
        i += length;
    }
    return text;
}
