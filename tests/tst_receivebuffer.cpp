// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

// The receive buffer on its own, at capacities of a few bytes: what it keeps, what it drops and
// counts, and a lead byte held for its trail, or dropped where the limit cut it off.
#include "receivebuffer.h"

#include <QTest>

class ReceiveBufferTest : public QObject
{
    Q_OBJECT

private slots:
    void keepsUpToItsCapacityAndCountsTheRest_data();
    void keepsUpToItsCapacityAndCountsTheRest();
};

void ReceiveBufferTest::keepsUpToItsCapacityAndCountsTheRest_data()
{
    QTest::addColumn<int>("capacity");
    // The bytes that arrive before each fetch, in the pieces they arrive in.
    QTest::addColumn<QList<QByteArrayList>>("arrivals");
    // What each fetch gives, and the count of dropped bytes asked right after it.
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QList<qint64>>("dropped");

    QTest::newRow("filled to its capacity in pieces: nothing dropped")
            << 4 << QList<QByteArrayList>{{"AB", "CD"}} << QStringList{"ABCD"} << QList<qint64>{0};
    QTest::newRow("the bytes beyond its capacity, in one piece")
            << 3 << QList<QByteArrayList>{{"ABCDE"}} << QStringList{"ABC"} << QList<qint64>{2};
    QTest::newRow("every piece once it is full") << 3 << QList<QByteArrayList>{{"AB", "CD", "EF"}}
                                                 << QStringList{"ABC"} << QList<qint64>{3};
    QTest::newRow("room again after a fetch, and the count is since the last")
            << 2 << QList<QByteArrayList>{{"ABC"}, {"DE"}, {"FGH"}} << QStringList{"AB", "DE", "FG"}
            << QList<qint64>{1, 0, 1};
    QTest::newRow("capacity 0: everything dropped")
            << 0 << QList<QByteArrayList>{{"A\xA4", "B"}} << QStringList{""} << QList<qint64>{3};

    // A4 40 (A4 and @) is 一.
    QTest::newRow("a character split between two pieces")
            << 4 << QList<QByteArrayList>{{"A\xA4", "@"}} << QStringList{"A一"} << QList<qint64>{0};
    QTest::newRow("a lead byte that fills it waits for its trail in the next fetch")
            << 2 << QList<QByteArrayList>{{"A\xA4"}, {"@"}} << QStringList{"A", "一"}
            << QList<qint64>{0, 0};
    QTest::newRow("a lead byte whose trail the limit cut off: dropped with it, never joined later")
            << 2 << QList<QByteArrayList>{{"A\xA4@"}, {"@B"}} << QStringList{"A", "@B"}
            << QList<qint64>{2, 0};
    QTest::newRow("the same, the trail cut off in a later piece")
            << 2 << QList<QByteArrayList>{{"A\xA4", "@"}, {"@B"}} << QStringList{"A", "@B"}
            << QList<qint64>{2, 0};
    QTest::newRow("once bytes were dropped, a later lead byte at the end still waits")
            << 2 << QList<QByteArrayList>{{"ABC"}, {"D\xA4"}, {"@"}} << QStringList{"AB", "D", "一"}
            << QList<qint64>{1, 0, 0};
    QTest::newRow("a lead byte held from a fetch joins what is kept, though more is dropped")
            << 2 << QList<QByteArrayList>{{"\xA4"}, {"@CD"}} << QStringList{"", "一C"}
            << QList<qint64>{0, 1};
    QTest::newRow("a held lead byte completed, and the last kept one cut off")
            << 2 << QList<QByteArrayList>{{"\xA4"}, {"@\xA4X"}, {"X"}} << QStringList{"", "一", "X"}
            << QList<qint64>{0, 2, 0};
}

void ReceiveBufferTest::keepsUpToItsCapacityAndCountsTheRest()
{
    QFETCH(int, capacity);
    QFETCH(QList<QByteArrayList>, arrivals);
    QFETCH(QStringList, texts);
    QFETCH(QList<qint64>, dropped);

    ReceiveBuffer buffer(capacity, "Big5");
    QVERIFY(buffer.canDecode());
    for (qsizetype fetch = 0; fetch < arrivals.size(); ++fetch) {
        for (const QByteArray &piece : arrivals.at(fetch))
            buffer.append(piece);
        QCOMPARE(buffer.takeText(), texts.at(fetch));
        QCOMPARE(buffer.takeDroppedByteCount(), dropped.at(fetch));
    }
}

QTEST_GUILESS_MAIN(ReceiveBufferTest)
#include "tst_receivebuffer.moc"
