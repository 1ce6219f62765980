// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#pragma once

// The labels and text boxes are set in 新細明體 (PMingLiU), the Ming face of Traditional Chinese
// Windows. Where that face is missing, this puts another Traditional Chinese Ming face in its place
// instead of whatever sans-serif face the system would fall back to.
//
// Qt consults substitutes only when a font is first resolved, so this must run before the window
// is built.
void substituteTextFontWhereMissing();
