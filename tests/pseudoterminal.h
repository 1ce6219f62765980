#pragma once

#ifdef _WIN32
#include "pseudoterminal_windows.h"
#else

#include <QByteArray>
#include <QString>

#include <termios.h>

// A pseudo-terminal standing in for a serial device: the code under test opens the slave by its
// path, and the test plays the device on the master.
class PseudoTerminal
{
public:
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    QString slavePath() const { return path; }
    int masterFd() const { return master; }

    // The device sends these bytes. A write that fits in the driver's receive queue returns once
    // the queue holds all of it: the kernel moves bytes from master to slave in the background, and
    // a test that reads without running the event loop must find them all there.
    void write(const QByteArray &bytes);

    // Bytes the program has put on the line so far, without waiting.
    QByteArray readNow();

    // Waits until `count` bytes have come, or until `timeoutMs` has passed; returns what came.
    QByteArray read(qsizetype count, int timeoutMs = 5000);

    // The line settings as the driver holds them.
    termios slaveSettings() const;

    // Unplugs the device: the program's side of the line fails from now on.
    void closeMaster();

    // Lets go of our own hold on the slave, so that the master sees the line hang up once the
    // program closes it.
    void closeSlave();

private:
    int heldBySlave() const;

    int master = -1;
    int slave = -1;
    QString path;
};

#endif
