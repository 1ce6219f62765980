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

// A file the program finds in a lock directory, made in the namespace before it starts.
struct LockDirectoryEntry
{
    enum class Kind { File, Fifo, Link, Directory };

    // Below /run/lock, /tmp or /var/tmp, which then are the namespace's own: /run/lock an empty
    // tmpfs as always, /tmp and /var/tmp the host's seen through a layer that keeps every change
    // inside the namespace. Nothing is ever made in the host's lock directories.
    std::string path;
    Kind kind = Kind::File;
    // A file's contents, or a link's target.
    std::string contents;
    // A file holds the program's own PID instead, in the UUCP format.
    bool holdsProgramsPid = false;
    // A file is made this long, a hole after its contents, where it is longer than they are.
    long long length = 0;
    mode_t mode = 0644;
};

// A link the program finds in a /dev of its own (Options::devicesOfItsOwn): its name below /dev,
// such as "serial-text-exchange" or "serial/by-id/usb-...", and its target.
struct DeviceLink
{
    std::string name;
    std::string target;
};

inline constexpr int inheritStandardError = -1;
inline constexpr int closeStandardError = -2;

struct Options
{
    std::vector<LockDirectoryEntry> lockDirectoryEntries;
    // A descriptor of the caller's that becomes the program's standard error, or one of the two
    // constants above.
    int standardError = inheritStandardError;
    // The program finds a /dev of its own instead of the host's, as a machine whose devices are
    // others than this one's: a few harmless devices (null, zero, full, random, urandom, tty),
    // the pseudo-terminals in /dev/pts, the device at /dev/ttyS0 unless it is empty (a machine
    // without that node), and these links. Nothing else of the host's /dev is there.
    bool devicesOfItsOwn = false;
    std::vector<DeviceLink> deviceLinks;
    // A folder that stands at /sys, where the program reads what the kernel says of its devices;
    // empty: the host's.
    std::string sysfs;
};

// argv[0] is the program's path. Returns once the program is running or is known not to run;
// it never runs unless /dev/ttyS0 was seen to be `device`, or to be missing where `device` is
// empty in a /dev of its own.
Launch launchWithDeviceAtPortOne(const std::string &device, const std::vector<std::string> &argv,
                                 const Options &options = {});

} // namespace portnamespace

#endif
