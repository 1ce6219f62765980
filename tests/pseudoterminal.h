// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QByteArray>
#include <QString>

#ifndef _WIN32
#include <termios.h>
#else
// Whether Wine reports bytes arriving on a COM port pair of the tests and ends such a wait when it
// is cancelled, as closing a port does (wineskips.h): asked of a pair once, the first time a test
// needs it.
bool wineReceives();
#endif

// A serial line whose far end the test plays as the device. On Linux it is a pseudo-terminal:
// the code under test opens the slave by its path, and the test plays the device on the master
// (pseudoterminal.cpp). Under Wine it is a pair of pseudo-terminals joined by socat, each side a
// COM port of the prefix; tools/windows/run-under-wine.sh makes the pairs and names them in
// TEST_PORT_PAIRS ("COM10:COM11,COM12:COM13"), the code under test opens the first port of a
// pair, and the test plays the device on the second with plain ReadFile and WriteFile
// (pseudoterminal_windows.cpp). In the virtual machine of tools/guest/run-in-guest.sh it is
// two emulated UARTs joined as a null modem, named in TEST_SERIAL_LINE ("/dev/ttyS0:/dev/ttyS1",
// the program's side first), so that the kernel's own serial driver is under test; the variable
// counts only where the guest marks itself (/run/serial-text-exchange-guest).
class PseudoTerminal
{
public:
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    // True on the guest's UARTs, whose driver queues output as a serial device's does; false on a
    // pseudo-terminal, whose output queue always reads 0, and under Wine.
    bool onRealDriver() const { return realDriver; }

    // True where the program's side is the kernel's cdc-acm driver: the guest's CDC-ACM board
    // (tools/guest/usb-adapters.sh), whose far end, the gadget's ttyGS0, paces the line and can
    // stop it by reading nothing. Like every USB serial driver it ignores holdOutput().
    bool onCdcAcm() const { return cdcAcm; }

    // The name the code under test opens the line by.
    QString slavePath() const { return path; }

    // The device sends these bytes. On Linux a write that fits in the driver's receive queue
    // returns once the queue holds all of it: the kernel moves bytes from master to slave in the
    // background, and a test that reads without running the event loop must find them all there.
    void write(const QByteArray &bytes);

    // Bytes the program has put on the line so far, without waiting; at most `limit` of them.
    QByteArray readNow(qsizetype limit = -1);

    // How many bytes the program has put on the line that the device has not read yet.
    int unreadByDevice() const;

    // Waits until `count` bytes have come, or until `timeoutMs` has passed; returns what came.
    // The calling thread's event loop runs meanwhile, as the program's does while a device reads.
    QByteArray read(qsizetype count, int timeoutMs = 5000);

    // Bytes the device sent that the program has not taken from the driver yet. Under Wine the
    // device side cannot see that: the tests that ask skip before they do, and asking anyway fails
    // loudly.
    int heldBySlave() const;

    // Unplugs the device: the program's side of the line fails from now on. Under Wine this only
    // lets go of the device side, since the runner holds the line up: the tests that unplug skip
    // under Wine.
    void closeMaster();

    // Hangs the line up as the kernel does when a USB adapter is unplugged (TIOCVHANGUP): the
    // program's open slave fails from now on. False where the system does not permit it, and
    // always under Wine.
    bool hangUp();

#ifndef _WIN32
    // The line settings as the driver holds them.
    termios slaveSettings() const;

    // How much of the program's output the driver holds: 0 on a pseudo-terminal.
    int heldInDriver() const;

    // Stops or restarts the driver's output on the program's side (tcflow), as a device that
    // stops taking bytes would; what the program writes meanwhile waits in the driver's queue.
    void holdOutput(bool held);

    // Lets go of the test's own hold on the program's side, so that the program's close is the
    // last, as on a user's machine, where a USB driver then stops what it still sends: cdc-acm's
    // buffers go on out while anyone holds the line open. Nothing that asks the program's side
    // works afterwards.
    void letGoOfTheProgramsSide();
#endif

private:
    QString path;
    bool realDriver = false;
    bool cdcAcm = false;
#ifdef _WIN32
    int pair = -1;
    void *deviceSide = nullptr;
#else
    // Lets go of our own hold on the slave, so that the master sees the line hang up once the
    // program closes it.
    void closeSlave();

    bool openFromEnvironment();

    int master = -1;
    int slave = -1;
#endif
};
