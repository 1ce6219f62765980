#include "receivebuffer.h"

#include <algorithm>
#include <utility>

ReceiveBuffer::ReceiveBuffer(qsizetype capacity, const char *encoding)
    : capacity(capacity), decoder(encoding)
{
}

void ReceiveBuffer::append(QByteArrayView bytes)
{
    const qsizetype kept = std::min(bytes.size(), capacity - held.size());
    held.append(bytes.first(kept));
    droppedByteCount += bytes.size() - kept;
}

QString ReceiveBuffer::takeText()
{
    const QString text = decoder.decode(held);
    held.clear();
    return text;
}

qint64 ReceiveBuffer::takeDroppedByteCount()
{
    return std::exchange(droppedByteCount, 0);
}
