// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QAccessible>
#include <QStringView>

// The character, word, sentence or line a screen reader asks for: before, at or after an offset
// of a text, as Qt's own text interface finds it, but never searching for ever and looking only
// at the part of the text around the offset that the answer needs.
namespace textboundaries {

enum class Around { Before, At, After };

// A piece of the text, from start to end; none at all, as Qt tells it, is -1 to -1.
struct Piece
{
    int start = -1;
    int end = -1;
    bool operator==(const Piece &other) const { return start == other.start && end == other.end; }
};

// The offset is one of the text's, 0 to its length; anything else has no piece.
Piece find(QStringView text, int offset, QAccessible::TextBoundaryType type, Around around);

} // namespace textboundaries
