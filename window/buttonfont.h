// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QList>

class QPushButton;

// The buttons show the desktop's font in boxes of a fixed size, 65 by 25 pixels, which four
// characters of a 12-point font already fill to the frame and a 14-point one overflows. Where the
// desktop's font is too large for a caption, this gives every button the desktop's face at the
// largest size at which each caption fits inside its frame; a font that fits is left alone.
void fitCaptionsInButtons(const QList<QPushButton *> &buttons);
