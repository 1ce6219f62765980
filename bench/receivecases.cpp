// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#include "receivecases.h"
#include "textcodec.h"

#include <QRandomGenerator>
#include <QStringEncoder>

#include <tuple>
#include <utility>

namespace {

QString repeatedTo(const QString &pattern, qsizetype length)
{
    return pattern.repeated(length / pattern.size() + 1).left(length);
}

} // namespace

QList<ReceiveCase> receiveCases()
{
    QString printable;
    for (char16_t c = u' '; c <= u'~'; ++c)
        printable += QChar(c);
    // Two bytes each in Big5, so a size in bytes is half as many characters.
    const QString chinese = QStringLiteral("序列埠傳送接收資料清除結束中文測試");

    QList<ReceiveCase> cases;
    for (const auto &[size, sizeName] :
         {std::pair{1024, "1 KiB"}, std::pair{64 * 1024, "64 KiB"}, std::pair{1024 * 1024, "1 MiB"},
          std::pair{4 * 1024 * 1024, "4 MiB"}}) {
        const QString ascii = repeatedTo(printable, size);
        cases += {QStringLiteral("%1 ASCII").arg(sizeName), ascii.toLatin1(), ascii};
        const QString big5 = repeatedTo(chinese, size / 2);
        cases += {QStringLiteral("%1 Big5").arg(sizeName), QStringEncoder("Big5").encode(big5),
                  big5};
    }
    // A device at the wrong speed: any byte at all, which decodes to up to some 20,000 distinct
    // characters, Big5's user-defined ones and U+FFFD among them. Last, so that the memory rows of
    // the texts above do not count the font pages these characters bring in; the first press is
    // still the window's first receive of them.
    QRandomGenerator random(20261217);
    for (const auto &[size, sizeName, targetMs] :
         {std::tuple{64 * 1024, "64 KiB", 16.0}, std::tuple{4 * 1024 * 1024, "4 MiB", 50.0}}) {
        QByteArray bytes(size, Qt::Uninitialized);
        random.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
        cases += {QStringLiteral("%1 random bytes").arg(sizeName), bytes,
                  TextCodec("Big5").decode(bytes), targetMs};
    }
    return cases;
}
