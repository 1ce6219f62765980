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

// Qt's Windows backend takes bytes in only after WaitCommEvent reports them, and Wine 8.0 never
// posts that completion, so readyRead never comes.
#define WINE_CANNOT_RECEIVE "Wine 8.0 never completes the WaitCommEvent that QSerialPort waits on"

// The device side of a Wine COM port pair cannot hang the line up (socat and the runner hold it),
// and Wine 8.0 would report a lost line only through that same WaitCommEvent.
#define WINE_CANNOT_UNPLUG \
    "under Wine the test cannot unplug the line, nor would Wine 8.0 report it"

// Wine 8.0 lets a second handle open a COM port that is open already.
#define WINE_SHARES_PORTS "Wine 8.0 does not keep a COM port to the first program that opens it"

// Qt writes the next piece only when the last overlapped write reports back, and under Wine 8.0
// that report never comes: later writes wait in Qt's buffer until closing drains it.
#define WINE_WRITES_ONCE "under Wine 8.0 only the first write reaches the line before the close"
