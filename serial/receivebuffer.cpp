// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#include "receivebuffer.h"

#include <algorithm>
#include <utility>

ReceiveBuffer::ReceiveBuffer(qsizetype capacity, const char *encoding)
    : capacity(capacity), codec(encoding)
{
}

void ReceiveBuffer::append(QByteArrayView bytes)
{
    const qsizetype kept = std::min(bytes.size(), capacity - held.size());
    held.append(bytes.first(kept));
    if (kept < bytes.size()) {
        droppedByteCount += bytes.size() - kept;
        gapAfterHeld = true;
    }
}

QString ReceiveBuffer::takeText()
{
    const QString text = codec.decode(held);
    held.clear();
    // Half a character before the gap would otherwise join the first byte after it.
    if (std::exchange(gapAfterHeld, false))
        droppedByteCount += codec.dropHeldBytes();
    return text;
}

qint64 ReceiveBuffer::takeDroppedByteCount()
{
    return std::exchange(droppedByteCount, 0);
}
