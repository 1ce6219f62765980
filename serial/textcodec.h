// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

// The port's text encoding, code page 950 (Big5 as Traditional Chinese Windows has it), in both
// directions. The characters are converted by the platform's own converter: ICU through Qt on
// Linux (textcodec_icu.cpp), the system's code pages on Windows (textcodec_windows.cpp); received
// bytes are looked up in a table of what it gives for each code. What the two share is here and
// in textcodec.cpp: a character split between two reads comes out whole on the later one, invalid
// bytes become U+FFFD without stopping later text, and every character the encoding lacks is sent
// as one '?'.
class TextCodec
{
public:
    // `encoding` names the character set as QStringConverter does ("Big5").
    explicit TextCodec(const char *encoding);
    ~TextCodec();
    TextCodec(const TextCodec &) = delete;
    TextCodec &operator=(const TextCodec &) = delete;

    bool isAvailable() const;

    QByteArray encode(QStringView text) const;

    // A lead byte at the end is held back and completed by the next call.
    QString decode(QByteArrayView bytes);

    // Forgets a held lead byte, when the bytes that come next are not its continuation. Returns how
    // many bytes were forgotten.
    qsizetype dropHeldBytes();

private:
    class Converter;
    class DecodeTable;
    std::unique_ptr<Converter> converter;
    std::unique_ptr<DecodeTable> table;
    QByteArray heldBytes;
};

// What each platform provides: characters to bytes one at a time, and bytes to characters for a
// run of whole characters (the decode table's, which asks for each code once).
class TextCodec::Converter
{
public:
    explicit Converter(const char *encoding);
    ~Converter();

    bool isValid() const;

    // The bytes for one character (a surrogate pair counts as one); empty when the encoding has
    // none.
    QByteArray encodeCharacter(QStringView character) const;

    // Whole characters: every lead byte with a trail byte after it, 0xFF never among them. A pair
    // or a byte that is no character gives U+FFFD.
    QString decodeWhole(QByteArrayView bytes) const;

private:
    struct State;
    std::unique_ptr<State> state;
};
