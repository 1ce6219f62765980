// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QPalette>

// A disabled text box draws its text in the palette's disabled colour, which themes make hard to
// read on purpose (1.5:1 to 3.6:1 against the box, measured in five of Linux's themes). The
// receive box is disabled but is the program's only output: this gives the palette a disabled
// text colour that still reads.
//
// The guidelines for text on the Web ask for 4.5:1 at least, and 7:1 for their enhanced level. At
// 12 pt the strokes of a Ming face are thinner than a pixel, so the drawn text is lighter than
// its colour: aimed at 7:1, it still reaches 4.5:1 on the screen. The colour is the disabled one
// moved towards the normal text colour only as far as that takes, so that the box still looks
// inactive, grey on grey, as Windows draws a disabled text box.
QPalette withLegibleDisabledText(const QPalette &palette);
