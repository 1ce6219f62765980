// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#include "pseudoterminal.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QStringList>
#include <QThread>

#include <mutex>
#include <stdexcept>
#include <vector>

#include <windows.h>

namespace {

struct PortPair
{
    QString programSide;
    QString deviceSide;
    bool inUse = false;
};

// The pairs outlive the fixtures that use them: a later fixture takes a free one again, so a few
// pairs serve a whole test program.
std::mutex pairsMutex;
std::vector<PortPair> &portPairs()
{
    static std::vector<PortPair> pairs = [] {
        std::vector<PortPair> parsed;
        const QStringList given = qEnvironmentVariable("TEST_PORT_PAIRS").split(u',');
        for (const QString &pair : given) {
            const QStringList ports = pair.split(u':');
            if (ports.size() == 2)
                parsed.push_back({ports[0], ports[1]});
        }
        return parsed;
    }();
    return pairs;
}

int takeFreePair()
{
    const std::lock_guard<std::mutex> lock(pairsMutex);
    std::vector<PortPair> &pairs = portPairs();
    for (size_t i = 0; i < pairs.size(); ++i) {
        if (!pairs[i].inUse) {
            pairs[i].inUse = true;
            return int(i);
        }
    }
    throw std::runtime_error("no free COM port pair: run under tools/windows/run-under-wine.sh");
}

void releasePair(int pair)
{
    const std::lock_guard<std::mutex> lock(pairsMutex);
    portPairs()[size_t(pair)].inUse = false;
}

// A wait that has not ended after a few seconds will not.
bool endsSoon(const OVERLAPPED &wait)
{
    return WaitForSingleObject(wait.hEvent, 5000) == WAIT_OBJECT_0;
}

} // namespace

bool wineReceives()
{
    // Asked as Qt asks: a wait for EV_RXCHAR on the program's side, which a byte from the device
    // has to end; then a wait with nothing coming, which cancelling has to end.
    static const bool receives = [] {
        PseudoTerminal line;
        const std::wstring name = (QStringLiteral("\\\\.\\") + line.slavePath()).toStdWString();
        const HANDLE port = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
        if (port == INVALID_HANDLE_VALUE)
            return false;
        OVERLAPPED wait{};
        wait.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        DWORD events = 0;
        SetCommMask(port, EV_RXCHAR);
        bool reported = false;
        if (WaitCommEvent(port, &events, &wait) || GetLastError() == ERROR_IO_PENDING) {
            line.write("?");
            DWORD unused = 0;
            reported = endsSoon(wait) && GetOverlappedResult(port, &wait, &unused, FALSE)
                    && (events & EV_RXCHAR);
        }
        bool cancelled = false;
        if (reported) {
            PurgeComm(port, PURGE_RXCLEAR);
            ResetEvent(wait.hEvent);
            if (!WaitCommEvent(port, &events, &wait) && GetLastError() == ERROR_IO_PENDING) {
                CancelIo(port);
                cancelled = endsSoon(wait);
            }
        }
        CloseHandle(wait.hEvent);
        CloseHandle(port);
        return reported && cancelled;
    }();
    return receives;
}

PseudoTerminal::PseudoTerminal() : pair(takeFreePair())
{
    const PortPair &ports = portPairs()[size_t(pair)];
    path = ports.programSide;
    const std::wstring name = (QStringLiteral("\\\\.\\") + ports.deviceSide).toStdWString();
    deviceSide = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             0, nullptr);
    if (deviceSide == INVALID_HANDLE_VALUE) {
        releasePair(pair);
        throw std::runtime_error("cannot open the device side of a COM port pair");
    }
    // Raw 9600 8N1, and reads that return at once with whatever is there.
    DCB settings{};
    settings.DCBlength = sizeof settings;
    GetCommState(deviceSide, &settings);
    settings.BaudRate = CBR_9600;
    settings.ByteSize = 8;
    settings.Parity = NOPARITY;
    settings.StopBits = ONESTOPBIT;
    settings.fBinary = TRUE;
    settings.fOutX = settings.fInX = FALSE;
    settings.fOutxCtsFlow = settings.fOutxDsrFlow = FALSE;
    SetCommState(deviceSide, &settings);
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    SetCommTimeouts(deviceSide, &timeouts);
    // What an earlier fixture's program left on the line is not this test's.
    readNow();
}

PseudoTerminal::~PseudoTerminal()
{
    if (deviceSide) {
        readNow();
        closeMaster();
    }
    releasePair(pair);
}

void PseudoTerminal::closeMaster()
{
    CloseHandle(deviceSide);
    deviceSide = nullptr;
}

bool PseudoTerminal::hangUp()
{
    return false;
}

void PseudoTerminal::write(const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        DWORD written = 0;
        if (!WriteFile(deviceSide, bytes.constData() + done, DWORD(bytes.size() - done), &written,
                       nullptr))
            throw std::runtime_error("write to the device side failed");
        done += written;
    }
}

QByteArray PseudoTerminal::readNow(qsizetype limit)
{
    QByteArray bytes;
    char chunk[4096];
    DWORD got = 0;
    const auto wanted = [&] {
        return DWORD(limit < 0 ? sizeof chunk
                               : qMin<qsizetype>(sizeof chunk, limit - bytes.size()));
    };
    while (wanted() > 0 && ReadFile(deviceSide, chunk, wanted(), &got, nullptr) && got > 0)
        bytes.append(chunk, got);
    return bytes;
}

int PseudoTerminal::unreadByDevice() const
{
    COMSTAT state{};
    return ClearCommError(deviceSide, nullptr, &state) ? int(state.cbInQue) : 0;
}

int PseudoTerminal::heldBySlave() const
{
    throw std::logic_error("under Wine the device side cannot tell what the program's side holds");
}

QByteArray PseudoTerminal::read(qsizetype count, int timeoutMs)
{
    QByteArray bytes;
    const QDeadlineTimer deadline(timeoutMs);
    while (bytes.size() < count && !deadline.hasExpired()) {
        QCoreApplication::processEvents();
        bytes += readNow();
        if (bytes.size() < count)
            QThread::msleep(10);
    }
    return bytes;
}
