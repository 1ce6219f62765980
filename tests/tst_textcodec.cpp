// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#include "codepage950table.h"
#include "textcodec.h"

#include <QFile>
#include <QTest>

#include <algorithm>

namespace {

// Works on UTF-16 units, so a character beyond the basic plane prints as its two surrogates. "中B"
// gives "U+4E2D U+0042", and an empty string gives "nothing" so that a failure message has no
// blank where a reading should be.
QString codePoints(const QString &text)
{
    QStringList points;
    for (const QChar c : text)
        points += QString::asprintf("U+%04X", unsigned(c.unicode()));
    return points.isEmpty() ? QStringLiteral("nothing") : points.join(u' ');
}

// The bytes A4 and E5 come out as "A4 E5". No bytes give an empty string, unlike codePoints().
QString hex(QByteArrayView bytes)
{
    return QString::fromLatin1(bytes.toByteArray().toHex(' ').toUpper());
}

// All the differences at once, since one converter drifting from the other seldom stops at one.
QByteArray describe(const QStringList &differences)
{
    // The count covers the whole list although at most 20 entries are spelled out. The std::min is
    // needed because QList::first(n) requires n to be no larger than the list.
    return QStringLiteral("%1 differ from tests/codepage950.txt: %2")
            .arg(differences.size())
            .arg(differences.first(std::min<qsizetype>(differences.size(), 20)).join(u"; "))
            .toUtf8();
}

void addLeadByteRows()
{
    QTest::addColumn<uchar>("lead");
    for (int lead = CodePage950Table::firstLeadByte; lead <= CodePage950Table::lastLeadByte; ++lead)
        QTest::addRow("lead byte %02X", lead) << uchar(lead);
}

} // namespace

// The port's character set in both directions. The same cases, and the same whole table, hold for
// every platform's converter.
class TextCodecTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test pairs these slots by name: the one ending in _data fills the rows, then its partner
    // runs once for each row. Rename both together, or the test loses its data.
    void encodesEveryCharacter_data();
    void encodesEveryCharacter();
    void decodesWhatArrives_data();
    void decodesWhatArrives();
    void droppedHalfCharacterDoesNotJoinTheNextBytes();
    void unknownEncodingIsUnavailable();
    void readsEverySingleByteAsTheTableSays();
    void readsEveryPairAsTheTableSays_data();
    void readsEveryPairAsTheTableSays();
    void sendsEveryCharacterAsTheTableSays_data();
    void sendsEveryCharacterAsTheTableSays();
    void everyPairSplitBetweenTwoReadsComesOutWhole_data();
    void everyPairSplitBetweenTwoReadsComesOutWhole();
    void splitCharacterAfterLineNoiseComesOutWhole_data();
    void splitCharacterAfterLineNoiseComesOutWhole();

private:
    // Filled once by initTestCase(), then used by the "AsTheTableSays" tests and the split-pair
    // test as the source of expected results. The tests with handwritten rows do not consult it.
    CodePage950Table table;
};

// Qt Test calls this before the first test and runs none of them if it fails, so no converter is
// compared with a table that did not load.
void TextCodecTest::initTestCase()
{
    // The ":/" prefix names a resource built into the program, so the test does not depend on its
    // working directory.
    QFile file(QStringLiteral(":/codepage950.txt"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString problem = table.load(QString::fromUtf8(file.readAll()));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void TextCodecTest::encodesEveryCharacter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("empty") << "" << QByteArray();
    QTest::newRow("ascii") << "&h41" << QByteArray("&h41");
    // The explicit length of 8 carries the text past its NUL; without it both literals would end
    // after the tab.
    QTest::newRow("controls, spaces and NUL unchanged")
            << QString::fromUtf8(" a\r\n\t\0b ", 8) << QByteArray(" a\r\n\t\0b ", 8);
    QTest::newRow("Traditional Chinese") << "中文" << QByteArray::fromHex("a4a4a4e5");
    QTest::newRow("euro sign") << "€" << QByteArray::fromHex("a3e1");
    QTest::newRow("ETEN extension") << "碁" << QByteArray::fromHex("f9d6");
    QTest::newRow("simplified character") << "们" << QByteArray("?");
    QTest::newRow("accented letter, no best-fit guess") << "é" << QByteArray("?");
    // This is the surrogate pair D83D DE00, two UTF-16 units that must give one question mark, not
    // two.
    QTest::newRow("character beyond the basic plane is one character") << "😀" << QByteArray("?");
    QTest::newRow("zero-width space") << "a\u200Bb" << QByteArray("a?b");
    QTest::newRow("zero-width joiner") << "\u200D" << QByteArray("?");
    QTest::newRow("left-to-right mark") << "\u200E" << QByteArray("?");
    // Not a literal: QString::fromUtf8 would take it for a byte order mark and drop it.
    QTest::newRow("zero-width no-break space") << QString(QChar(0xFEFF)) << QByteArray("?");
    QTest::newRow("soft hyphen") << "\u00AD" << QByteArray("?");
    // Two characters, U+2764 and U+FE0F, so two question marks: the selector is neither dropped
    // nor merged with the heart.
    QTest::newRow("heart with variation selector") << "\u2764\uFE0F" << QByteArray("??");
    // The unpaired surrogate costs one question mark and must not swallow the x after it.
    QTest::newRow("lone high surrogate") << QString(QChar(0xD800)) + u'x' << QByteArray("?x");
    QTest::newRow("lone low surrogate") << u'x' + QString(QChar(0xDC00)) << QByteArray("x?");
    // ICU's table and Windows' read byte FF as this private-use character, but this program reads
    // FF as no character: sending FF for it would send what comes back as U+FFFD.
    QTest::newRow("private-use character of byte FF") << QString(QChar(0xF8F8)) << QByteArray("?");
}

void TextCodecTest::encodesEveryCharacter()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);

    const TextCodec codec("Big5");
    QVERIFY(codec.isAvailable());
    QCOMPARE(codec.encode(text), bytes);
}

// Each entry in "reads" is one decode() call, and the entry at the same place in "texts" is what
// that call must return. A row therefore fixes when a character appears as well as what it is.
void TextCodecTest::decodesWhatArrives_data()
{
    QTest::addColumn<QByteArrayList>("reads");
    QTest::addColumn<QStringList>("texts");

    QTest::newRow("ascii") << QByteArrayList{"OK 41"} << QStringList{"OK 41"};
    QTest::newRow("Traditional Chinese")
            << QByteArrayList{QByteArray::fromHex("a4a4a4e5")} << QStringList{"中文"};
    QTest::newRow("euro sign and ETEN extension")
            << QByteArrayList{QByteArray::fromHex("a3e1f9d6")} << QStringList{"€碁"};
    QTest::newRow("NUL") << QByteArrayList{QByteArray("a\0b", 3)}
                         << QStringList{QStringLiteral("a").append(QChar(0)).append(u'b')};
    // The first read gives A and keeps A4 back; the second read's A4 completes 中, and 42 is then
    // B.
    QTest::newRow("character split between two reads")
            << QByteArrayList{QByteArray::fromHex("41a4"), QByteArray::fromHex("a442")}
            << QStringList{"A", "中B"};
    // An empty read must not flush the waiting lead byte as U+FFFD.
    QTest::newRow("lead byte alone, then nothing")
            << QByteArrayList{QByteArray::fromHex("a4"), QByteArray()} << QStringList{"", ""};
    // Pairs are taken from the left: A4 A4 is 中, and the third A4 waits for E5 to make 文.
    QTest::newRow("trail that is also a lead byte ends a pair")
            << QByteArrayList{QByteArray::fromHex("a4a4a4"), QByteArray::fromHex("e5")}
            << QStringList{"中", "文"};
    // 20 and 0A cannot be trail bytes, so only the A4 before each becomes U+FFFD, and the space
    // and the newline survive as themselves.
    QTest::newRow("invalid bytes do not stop later text")
            << QByteArrayList{QByteArray::fromHex("41a42042a40a43a4a4")}
            << QStringList{QStringLiteral("A\uFFFD B\uFFFD\nC中")};
    // Here 81 can be a trail byte, so A4 81 is used up as a whole and gives a single U+FFFD before
    // the A.
    QTest::newRow("pair that is no character") << QByteArrayList{QByteArray::fromHex("a48141")}
                                               << QStringList{QStringLiteral("\uFFFDA")};
    QTest::newRow("byte FF is no character, alone or after a lead byte")
            << QByteArrayList{QByteArray::fromHex("41ff42a4ff43")}
            << QStringList{QStringLiteral("A\uFFFDB\uFFFD\uFFFDC")};
    // 30 cannot trail A4, so it is read as the digit 0. The 81 after it starts a new character and
    // is held until 0A shows that it has no trail.
    QTest::newRow("lead byte held after a lead it cannot trail")
            << QByteArrayList{QByteArray::fromHex("a43081"), QByteArray::fromHex("0a")}
            << QStringList{QStringLiteral("\uFFFD0"), QStringLiteral("\uFFFD\n")};
}

void TextCodecTest::decodesWhatArrives()
{
    QFETCH(QByteArrayList, reads);
    QFETCH(QStringList, texts);

    // One codec serves all the reads of a row, since the held lead byte lives in it between calls.
    TextCodec codec("Big5");
    QStringList decoded;
    for (const QByteArray &read : reads)
        decoded += codec.decode(read);
    QCOMPARE(decoded, texts);
}

void TextCodecTest::droppedHalfCharacterDoesNotJoinTheNextBytes()
{
    TextCodec codec("Big5");
    QCOMPARE(codec.decode(QByteArray::fromHex("41a4")), QStringLiteral("A"));
    QCOMPARE(codec.dropHeldBytes(), 1);
    QCOMPARE(codec.dropHeldBytes(), 0);
    // 41 is in Big5's trail byte range, so an A4 still held would join it and the A would be lost.
    QCOMPARE(codec.decode("AB"), QStringLiteral("AB"));
}

void TextCodecTest::unknownEncodingIsUnavailable()
{
    QVERIFY(!TextCodec("no-such-encoding").isAvailable());
}

void TextCodecTest::readsEverySingleByteAsTheTableSays()
{
    TextCodec codec("Big5");
    QStringList differences;
    for (int byte = 0; byte <= 0xFF; ++byte) {
        const char single = char(byte);
        const QString read = codec.decode(QByteArrayView(&single, 1));
        // A lead byte alone waits for its trail.
        const bool lead = CodePage950Table::isLeadByte(uchar(byte));
        // For A4 the expected result is no text and one byte held; a byte that is not a lead must
        // give the table's reading at once with nothing held.
        const QString expected = lead ? QString() : table.readingOf(uchar(byte));
        if (read != expected || codec.dropHeldBytes() != (lead ? 1 : 0))
            differences += QStringLiteral("%1 read as %2")
                                   .arg(hex(QByteArrayView(&single, 1)), codePoints(read));
    }
    QVERIFY2(differences.isEmpty(), describe(differences));
}

void TextCodecTest::readsEveryPairAsTheTableSays_data()
{
    addLeadByteRows();
}

// Every second byte, whether or not it can be a trail byte.
void TextCodecTest::readsEveryPairAsTheTableSays()
{
    QFETCH(uchar, lead);

    TextCodec codec("Big5");
    QStringList differences;
    for (int second = 0; second <= 0xFF; ++second) {
        const QByteArray pair = QByteArray(1, char(lead)) + char(second);
        const QString read = codec.decode(pair);
        // Taken before the comparison so that each pair starts with an empty codec, whatever the
        // last one left. It must be 0 even when the second byte could itself be a lead, as in A4
        // 81.
        const qsizetype held = codec.dropHeldBytes();
        const QString expected = table.readingOf(lead, uchar(second));
        if (read != expected || held != 0)
            differences += QStringLiteral("%1 read as %2 and %3 byte held, not %4")
                                   .arg(hex(pair), codePoints(read), QString::number(held),
                                        codePoints(expected));
    }
    QVERIFY2(differences.isEmpty(), describe(differences));
}

void TextCodecTest::sendsEveryCharacterAsTheTableSays_data()
{
    QTest::addColumn<int>("first");
    // The 16 rows of 0x1000 cover U+0000 to U+FFFF. The counter is an int because the loop ends at
    // 0x10000, which a 16-bit type would wrap to 0.
    for (int first = 0; first <= 0xFFFF; first += 0x1000)
        QTest::addRow("U+%04X to U+%04X", first, first + 0xFFF) << first;
}

// Every code point of the basic plane, surrogates included, one at a time.
void TextCodecTest::sendsEveryCharacterAsTheTableSays()
{
    QFETCH(int, first);

    const TextCodec codec("Big5");
    QStringList differences;
    for (int code = first; code < first + 0x1000; ++code) {
        const QChar character{char16_t(code)};
        // A view of a single unit means that surrogates reach encode() unpaired.
        const QByteArray sent = codec.encode(QStringView(&character, 1));
        const QByteArray expected = table.bytesSentFor(char16_t(code));
        if (sent != expected)
            differences += QString::asprintf("U+%04X sent as ", unsigned(code)) + hex(sent)
                    + QStringLiteral(", not ") + hex(expected);
    }
    QVERIFY2(differences.isEmpty(), describe(differences));
}

void TextCodecTest::everyPairSplitBetweenTwoReadsComesOutWhole_data()
{
    addLeadByteRows();
}

// The lead byte ends one read and its second byte starts the next, for every second byte.
void TextCodecTest::everyPairSplitBetweenTwoReadsComesOutWhole()
{
    QFETCH(uchar, lead);

    TextCodec codec("Big5");
    QStringList differences;
    for (int second = 0; second <= 0xFF; ++second) {
        // Nothing is dropped between rounds, so a byte wrongly left over from the last one spoils
        // this A and shows up as a difference.
        const QString first = codec.decode(QByteArray("A") + char(lead));
        // The B after the second byte reveals a codec that wrongly keeps that byte as a new lead:
        // 42 can be a trail byte and would be drawn into the pair.
        const QString later = codec.decode(QByteArray(1, char(second)) + 'B');
        const QString expected = table.readingOf(lead, uchar(second)) + u'B';
        if (first != u"A" || later != expected)
            differences += QStringLiteral("%1 | %2 read as %3 | %4, not U+0041 | %5")
                                   .arg(hex(QByteArray("A") + char(lead)),
                                        hex(QByteArray(1, char(second)) + 'B'), codePoints(first),
                                        codePoints(later), codePoints(expected));
    }
    QVERIFY2(differences.isEmpty(), describe(differences));
}

void TextCodecTest::splitCharacterAfterLineNoiseComesOutWhole_data()
{
    QTest::addColumn<uchar>("noise");
    // Bytes a trail byte can be, though no lead byte makes a character with them.
    for (int noise = 0x80; noise <= 0xA0; ++noise)
        QTest::addRow("A4 %02X", noise) << uchar(noise);
}

// The invalid pair takes its second byte with it, so the lead byte after it still ends the read.
void TextCodecTest::splitCharacterAfterLineNoiseComesOutWhole()
{
    QFETCH(uchar, noise);

    TextCodec codec("Big5");
    // With noise 81, a codec that gave up only the first A4 would pair 81 with the last A4 and
    // lose its place. The right result is one U+FFFD, with the last A4 held.
    QCOMPARE(codec.decode(QByteArray::fromHex("a4") + char(noise) + QByteArray::fromHex("a4")),
             QString(QChar::ReplacementCharacter));
    // The held A4 and this read's A4 make 中, and 42 is B.
    QCOMPARE(codec.decode(QByteArray::fromHex("a442")), QStringLiteral("中B"));
}

// Supplies a main() with a QCoreApplication, so the test needs no display. The moc file is
// included after it because the Q_OBJECT class is declared in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TextCodecTest)
#include "tst_textcodec.moc"
