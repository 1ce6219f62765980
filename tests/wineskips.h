// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QTest>

// What Wine's serial emulation cannot do: a test that needs it skips under Wine, saying why.
#ifdef Q_OS_WIN
#include "pseudoterminal.h"

#include <windows.h>

inline bool runsUnderWine()
{
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}
#else
inline bool runsUnderWine()
{
    return false;
}

inline bool wineReceives()
{
    return true;
}
#endif

#define SKIP_UNDER_WINE(reason) \
    do {                        \
        if (runsUnderWine())    \
            QSKIP(reason);      \
    } while (false)

// Qt's Windows backend takes bytes in only after WaitCommEvent reports them. On a pseudo-terminal
// Wine ends that wait as aborted, since it cannot read the modem lines, unless the test fixture
// tools/ptymodemlines.cpp gives it some; and Wine 8.0 never ends a wait that is cancelled, which
// closing a port does. Receiving is tested where the pair shows both working.
#define WINE_CANNOT_RECEIVE \
    "Wine here does not report bytes arriving on a pseudo-terminal, or cannot cancel the wait"

#define SKIP_UNLESS_WINE_RECEIVES()             \
    do {                                        \
        if (runsUnderWine() && !wineReceives()) \
            QSKIP(WINE_CANNOT_RECEIVE);         \
    } while (false)

// The device side of a Wine COM port pair cannot hang the line up: socat and the runner hold it.
#define WINE_CANNOT_UNPLUG "under Wine the test cannot unplug a COM port pair's line"

// Wine lets a second handle open a COM port that is open already (8.0 and 10.0 alike).
#define WINE_SHARES_PORTS "Wine does not keep a COM port to the first program that opens it"

// Qt for Windows counts a write in progress whole until the system reports it done, so the port
// layer sees a long write move only through the driver's output queue (ClearCommError's
// cbOutQue). Wine reports that queue from TIOCOUTQ, which on a pseudo-terminal is always 0: a slow
// line carrying a long write looks stuck, and what a stuck line left is counted a write too high.
#define WINE_HIDES_WRITE_PROGRESS \
    "under Wine a pseudo-terminal's output queue stays 0: a write in progress shows no progress"

// Windows sends a GUI program no termination signals, so the Windows build handles none; the Unix
// signals a test sends to Wine's process end it, or miss it, as Wine decides.
#define WINDOWS_SENDS_NO_SIGNALS "Windows sends a GUI program no termination signals to handle"
