// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#include "textfont.h"

#include <QFont>

void substituteTextFontWhereMissing()
{
    // AR PL UMing TW comes with Debian's fonts-arphic-uming. fontconfig knows no alias for 新細明體
    // and would give DejaVu Sans, with the Chinese glyphs borrowed from whichever face has them.
    QFont::insertSubstitution(QStringLiteral("新細明體"), QStringLiteral("AR PL UMing TW"));
}
