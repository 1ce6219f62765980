// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

// Starts a program that opens "port 1" (/dev/ttyS0 on Linux) with another character device
// standing there, inside a private mount namespace, so the host's port is never touched.
#ifndef PORTNAMESPACE_H
#define PORTNAMESPACE_H

#include <string>
#include <vector>

#include <sys/types.h>

namespace portnamespace {

// How a refusal by the system begins, for whoever reads only the text (a harness that skips).
inline constexpr char notPossibleHere[] = "not possible on this system: ";

struct Launch
{
    pid_t pid = -1; // the started program; the caller reaps it
    std::string failure; // otherwise why it was not started
    // The failure is this system's, not the caller's: it refuses namespaces, its root is not a
    // mount point, or it has no /dev/ttyS0. The failure then starts with notPossibleHere.
    bool refusedHere = false;
    bool started() const { return pid > 0; }
};

// argv[0] is the program's path. Returns once the program is running or is known not to run;
// it never runs unless /dev/ttyS0 was seen to be `device`.
Launch launchWithDeviceAtPortOne(const std::string &device, const std::vector<std::string> &argv);

} // namespace portnamespace

#endif
