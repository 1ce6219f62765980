// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#include "textcodec.h"

#include <QTest>

// The port's character set in both directions. The same cases hold for every platform's converter.
class TextCodecTest : public QObject
{
    Q_OBJECT

private slots:
    void encodesEveryCharacter_data();
    void encodesEveryCharacter();
    void decodesWhatArrives_data();
    void decodesWhatArrives();
    void droppedHalfCharacterDoesNotJoinTheNextBytes();
    void unknownEncodingIsUnavailable();
};

void TextCodecTest::encodesEveryCharacter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("empty") << "" << QByteArray();
    QTest::newRow("ascii") << "&h41" << QByteArray("&h41");
    QTest::newRow("controls, spaces and NUL unchanged")
            << QString::fromUtf8(" a\r\n\t\0b ", 8) << QByteArray(" a\r\n\t\0b ", 8);
    QTest::newRow("Traditional Chinese") << "中文" << QByteArray::fromHex("a4a4a4e5");
    QTest::newRow("euro sign") << "€" << QByteArray::fromHex("a3e1");
    QTest::newRow("ETEN extension") << "碁" << QByteArray::fromHex("f9d6");
    QTest::newRow("simplified character") << "们" << QByteArray("?");
    QTest::newRow("accented letter, no best-fit guess") << "é" << QByteArray("?");
    QTest::newRow("character beyond the basic plane is one character") << "😀" << QByteArray("?");
    QTest::newRow("zero-width space") << "a\u200Bb" << QByteArray("a?b");
    QTest::newRow("zero-width joiner") << "\u200D" << QByteArray("?");
    QTest::newRow("left-to-right mark") << "\u200E" << QByteArray("?");
    // Not a literal: QString::fromUtf8 would take it for a byte order mark and drop it.
    QTest::newRow("zero-width no-break space") << QString(QChar(0xFEFF)) << QByteArray("?");
    QTest::newRow("soft hyphen") << "\u00AD" << QByteArray("?");
    QTest::newRow("heart with variation selector") << "\u2764\uFE0F" << QByteArray("??");
    QTest::newRow("lone high surrogate") << QString(QChar(0xD800)) + u'x' << QByteArray("?x");
    QTest::newRow("lone low surrogate") << u'x' + QString(QChar(0xDC00)) << QByteArray("x?");
}

void TextCodecTest::encodesEveryCharacter()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);

    const TextCodec codec("Big5");
    QVERIFY(codec.isAvailable());
    QCOMPARE(codec.encode(text), bytes);
}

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
    QTest::newRow("character split between two reads")
            << QByteArrayList{QByteArray::fromHex("41a4"), QByteArray::fromHex("a442")}
            << QStringList{"A", "中B"};
    QTest::newRow("lead byte alone, then nothing")
            << QByteArrayList{QByteArray::fromHex("a4"), QByteArray()} << QStringList{"", ""};
    QTest::newRow("trail that is also a lead byte ends a pair")
            << QByteArrayList{QByteArray::fromHex("a4a4a4"), QByteArray::fromHex("e5")}
            << QStringList{"中", "文"};
    QTest::newRow("invalid bytes do not stop later text")
            << QByteArrayList{QByteArray::fromHex("41a42042a40a43a4a4")}
            << QStringList{QStringLiteral("A\uFFFD B\uFFFD\nC中")};
    QTest::newRow("pair that is no character") << QByteArrayList{QByteArray::fromHex("a48141")}
                                               << QStringList{QStringLiteral("\uFFFDA")};
    QTest::newRow("lead byte held after a lead it cannot trail")
            << QByteArrayList{QByteArray::fromHex("a43081"), QByteArray::fromHex("0a")}
            << QStringList{QStringLiteral("\uFFFD0"), QStringLiteral("\uFFFD\n")};
}

void TextCodecTest::decodesWhatArrives()
{
    QFETCH(QByteArrayList, reads);
    QFETCH(QStringList, texts);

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
    QCOMPARE(codec.decode("AB"), QStringLiteral("AB"));
}

void TextCodecTest::unknownEncodingIsUnavailable()
{
    QVERIFY(!TextCodec("no-such-encoding").isAvailable());
}

QTEST_GUILESS_MAIN(TextCodecTest)
#include "tst_textcodec.moc"
