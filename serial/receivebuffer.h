// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include "textcodec.h"

#include <QByteArray>

// Bytes received and not yet fetched, held up to a fixed capacity, and turned into text on fetch.
// One codec serves every fetch, so a two-byte character whose halves arrive in different fetches
// comes out whole on the later one.
class ReceiveBuffer
{
public:
    ReceiveBuffer(qsizetype capacity, const char *encoding);

    void append(QByteArrayView bytes);
    QString takeText();

    // Bytes that arrived and will never be shown, since the last call.
    qint64 takeDroppedByteCount();

    bool canDecode() const { return codec.isAvailable(); }

private:
    qsizetype capacity;
    QByteArray held;
    qint64 droppedByteCount = 0;
    // Set when bytes were dropped after the last held one: whatever follows is not its
    // continuation.
    bool gapAfterHeld = false;
    TextCodec codec;
};
