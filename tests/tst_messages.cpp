// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#include "messages.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

namespace {

// The README's list of messages, 訊息與處理方式, up to the next section.
QString readmesListOfMessages()
{
    QFile readme(QStringLiteral(README_PATH));
    if (!readme.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(readme.readAll());
    const qsizetype start = text.indexOf(QStringLiteral("\n## 訊息與處理方式\n"));
    if (start < 0)
        return {};
    return text.mid(start, text.indexOf(QStringLiteral("\n## "), start + 1) - start);
}

// The words of a text that are always there: the pieces between what goes in (%1, %2...) and its
// line breaks. Pieces of punctuation alone ("：", " -> ") tell nothing and are left out.
QStringList fixedParts(const QString &text)
{
    QStringList parts;
    for (const QString &piece : text.split(QRegularExpression(QStringLiteral("%\\d+|\\n")))) {
        const QString part = piece.trimmed();
        if (std::any_of(part.begin(), part.end(), [](QChar c) { return c.isLetter(); }))
            parts << part;
    }
    return parts;
}

} // namespace

class MessagesTest : public QObject
{
    Q_OBJECT

private slots:
    void everyTextIsInTheReadmesListOfMessages_data();
    void everyTextIsInTheReadmesListOfMessages();
};

void MessagesTest::everyTextIsInTheReadmesListOfMessages_data()
{
    QTest::addColumn<QString>("text");
    for (const QString &text : messages::all())
        QTest::newRow(qPrintable(text)) << text;
}

// A user who meets a message looks it up in the README: each text the program can give, the
// system's words that come with a refusal included, is there in the words the program uses.
void MessagesTest::everyTextIsInTheReadmesListOfMessages()
{
    QFETCH(QString, text);

    const QString list = readmesListOfMessages();
    QVERIFY2(!list.isEmpty(), "no section 訊息與處理方式 in " README_PATH);
    for (const QString &part : fixedParts(text))
        QVERIFY2(list.contains(part), qPrintable(part));
}

QTEST_GUILESS_MAIN(MessagesTest)
#include "tst_messages.moc"
