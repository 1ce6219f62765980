// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

// A test fixture for the Windows build, preloaded (LD_PRELOAD) into wine and wineserver by
// tools/windows/wine-on-pty-port.sh and never shipped: it gives a pseudo-terminal slave the modem
// lines that a UART has. Wine reads the modem status (TIOCMGET) each time it looks for events on
// a serial port; a pseudo-terminal refuses that request as one it does not know (ENOTTY), and
// Wine then ends every WaitCommEvent as cancelled ("operation aborted"), so a Windows program
// never sees a byte arrive. Here a slave answers as a device that is plugged in and ready (CTS,
// DSR and CD up), and setting DTR or RTS on it succeeds and changes nothing. A slave whose line
// has hung up refuses every request with EIO, as a UART whose adapter was unplugged does, and
// goes on refusing: Wine ends the wait then, and the program learns that the device is gone.
// Every other request, and every other device, goes to the system as it came.
#include "terminaldevices.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>

#include <dlfcn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

using Ioctl = int (*)(int, unsigned long, ...);

bool isPseudoTerminalSlave(int fd)
{
    struct stat device = {};
    return fstat(fd, &device) == 0 && S_ISCHR(device.st_mode)
            && terminaldevices::isPseudoTerminalSlave(major(device.st_rdev));
}

bool isModemLineRequest(unsigned long request)
{
    return request == TIOCMGET || request == TIOCMSET || request == TIOCMBIS || request == TIOCMBIC;
}

Ioctl systemIoctl()
{
    // Looked up once; threads that race here find the same address.
    static std::atomic<Ioctl> found{nullptr};
    Ioctl call = found.load(std::memory_order_relaxed);
    if (!call) {
        call = reinterpret_cast<Ioctl>(dlsym(RTLD_NEXT, "ioctl"));
        found.store(call, std::memory_order_relaxed);
    }
    return call;
}

} // namespace

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept
{
    // Every request takes at most one argument, an integer or a pointer, passed as a word.
    va_list arguments;
    va_start(arguments, request);
    void *argument = va_arg(arguments, void *);
    va_end(arguments);

    const int errnoBefore = errno;
    const int result = systemIoctl()(fd, request, argument);
    const int refusal = errno;
    if (result == 0 || refusal != ENOTTY || !isModemLineRequest(request))
        return result;
    if (!isPseudoTerminalSlave(fd)) {
        errno = refusal;
        return result;
    }
    if (request == TIOCMGET)
        *static_cast<int *>(argument) = TIOCM_CTS | TIOCM_DSR | TIOCM_CAR;
    errno = errnoBefore;
    return 0;
}
