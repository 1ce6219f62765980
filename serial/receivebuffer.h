#pragma once

#include <QByteArray>
#include <QStringDecoder>

// Bytes received and not yet fetched, held up to a fixed capacity, and turned into text on fetch.
// One decoder serves every fetch, so a two-byte character whose halves arrive in different
// fetches comes out whole on the later one.
class ReceiveBuffer
{
public:
    ReceiveBuffer(qsizetype capacity, const char *encoding);

    void append(QByteArrayView bytes);
    QString takeText();
    qint64 takeDroppedByteCount();
    bool canDecode() const { return decoder.isValid(); }

private:
    qsizetype capacity;
    QByteArray held;
    qint64 droppedByteCount = 0;
    QStringDecoder decoder;
};
