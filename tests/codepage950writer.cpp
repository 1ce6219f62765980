// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

// Writes tests/codepage950.txt, the table that tst_textcodec holds every platform's converter to,
// from this build's own codec. Run it when the table is meant to change, and review the
// difference: each changed row is a changed character.

#include "codepage950bytes.h"
#include "textcodec.h"

#include <QMap>
#include <QTextStream>

#include <cstdio>

namespace {

constexpr auto header = R"(# SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
#
# SPDX-License-Identifier: MIT
#
# Code page 950 as this program converts it on every platform. tst_textcodec holds each platform's
# converter to all of it (ICU on Linux, the system's code page on Windows). Written from the Linux
# build's codec by tests/codepage950writer.cpp:
#     build/tests/codepage950-writer > tests/codepage950.txt
#
# "A440 一乙丁…" gives the characters that the pairs A440, A441, A442… read as, one after the other:
# a lead byte 81–FE and a trail byte 40–7E or 80–FE, in rows of up to 16. U+FFFD (�) marks a pair
# that is no character, as is every pair in no row.
# "U+2550 F9F9" gives the bytes sent for a character that not exactly one pair reads as.
#
# Everything else follows from those lines. A character that exactly one pair reads as is sent as
# that pair; U+0000–U+0080 as the one byte; every other character as "?". Bytes 00–80 read as
# U+0000–U+0080, and FF as U+FFFD. A lead byte before a byte that cannot be its trail (00–3F, 7F,
# FF) reads as U+FFFD, and that byte is read afresh.
)";

// Every byte below the lead bytes is a character of its own.
constexpr char16_t lastSingleByteCharacter = codepage950::firstLeadByte - 1;

QString hex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex().toUpper());
}

} // namespace

int main()
{
    TextCodec codec("Big5");
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (!codec.isAvailable()) {
        err << "codepage950-writer: this build has no Big5 converter\n";
        return 1;
    }

    out << header << '\n';
    QMap<char16_t, QByteArrayList> pairsFor;
    for (int lead = codepage950::firstLeadByte; lead <= codepage950::lastLeadByte; ++lead) {
        QString row;
        int rowStart = 0;
        bool rowHasCharacter = false;
        const auto writeRow = [&] {
            if (rowHasCharacter)
                out << QString::asprintf("%02X%02X ", lead, rowStart) << row << '\n';
            row.clear();
            rowHasCharacter = false;
        };
        for (int trail = 0; trail <= 0xFF; ++trail) {
            if (!codepage950::isTrailByte(uchar(trail)))
                continue;
            if (row.isEmpty() || trail % 16 == 0) {
                writeRow();
                rowStart = trail;
            }
            const QByteArray pair = QByteArray(1, char(lead)) + char(trail);
            const QString character = codec.decode(pair);
            if (character.size() != 1 || codec.dropHeldBytes() != 0) {
                err << "codepage950-writer: pair " << hex(pair) << " is not one character\n";
                return 1;
            }
            row += character;
            if (character != QChar::ReplacementCharacter) {
                rowHasCharacter = true;
                pairsFor[character[0].unicode()] += pair;
            }
        }
        writeRow();
    }

    bool wroteSentBytes = false;
    for (int code = 0; code <= 0xFFFF; ++code) {
        const QChar character{char16_t(code)};
        const QByteArrayList pairs = pairsFor.value(character.unicode());
        QByteArray expected = pairs.size() == 1 ? pairs.first() : QByteArray("?");
        if (code <= lastSingleByteCharacter)
            expected = QByteArray(1, char(code));
        const QByteArray sent = codec.encode(QStringView(&character, 1));
        if (sent != expected) {
            out << (wroteSentBytes ? "" : "\n") << QString::asprintf("U+%04X ", unsigned(code))
                << hex(sent) << '\n';
            wroteSentBytes = true;
        }
    }
    return 0;
}
