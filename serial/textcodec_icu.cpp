// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#include "textcodec.h"

#include <QStringDecoder>
#include <QStringEncoder>

// Qt's "Big5" converter is ICU's windows-950: the euro sign is A3E1 and the ETEN extensions are in.
// (Qt's "CP950" is IBM's variant, without either.)
struct TextCodec::Converter::State
{
    explicit State(const char *encoding)
        : encoder(encoding, QStringConverter::Flag::Stateless),
          decoder(encoding, QStringConverter::Flag::Stateless)
    {
    }

    mutable QStringEncoder encoder;
    mutable QStringDecoder decoder;
};

TextCodec::Converter::Converter(const char *encoding) : state(std::make_unique<State>(encoding)) { }

TextCodec::Converter::~Converter() = default;

bool TextCodec::Converter::isValid() const
{
    return state->encoder.isValid() && state->decoder.isValid();
}

QByteArray TextCodec::Converter::encodeCharacter(QStringView character) const
{
    // ICU substitutes '?' for what windows-950 lacks, and nothing for default-ignorable
    // characters.
    return state->encoder.encode(character);
}

QString TextCodec::Converter::decodeWhole(QByteArrayView bytes) const
{
    return state->decoder.decode(bytes);
}
