// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QTest>

// What Wine's serial emulation cannot do: a test that needs it skips under Wine, saying why.
#ifdef Q_OS_WIN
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
#endif

#define SKIP_UNDER_WINE(reason) \
    do {                        \
        if (runsUnderWine())    \
            QSKIP(reason);      \
    } while (false)

// Qt's Windows backend takes bytes in only after WaitCommEvent reports them, and on a
// pseudo-terminal Wine 8.0 ends that wait at once with "operation aborted", so readyRead never
// comes.
#define WINE_CANNOT_RECEIVE \
    "on a pseudo-terminal Wine 8.0 ends the WaitCommEvent that QSerialPort waits on as aborted"

// The device side of a Wine COM port pair cannot hang the line up (socat and the runner hold it),
// and Wine 8.0 would report a lost line only through that same WaitCommEvent.
#define WINE_CANNOT_UNPLUG \
    "under Wine the test cannot unplug the line, nor would Wine 8.0 report it"

// Wine 8.0 lets a second handle open a COM port that is open already.
#define WINE_SHARES_PORTS "Wine 8.0 does not keep a COM port to the first program that opens it"

// Qt for Windows counts a write in progress whole until the system reports it done, so the port
// layer sees a long write move only through the driver's output queue (ClearCommError's
// cbOutQue). Wine reports that queue from TIOCOUTQ, which on a pseudo-terminal is always 0: a slow
// line carrying a long write looks stuck, and what a stuck line left is counted a write too high.
#define WINE_HIDES_WRITE_PROGRESS \
    "under Wine a pseudo-terminal's output queue stays 0: a write in progress shows no progress"

// Windows sends a GUI program no termination signals, so the Windows build handles none; the Unix
// signals a test sends to Wine's process end it, or miss it, as Wine decides.
#define WINDOWS_SENDS_NO_SIGNALS "Windows sends a GUI program no termination signals to handle"
