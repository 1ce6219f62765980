// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QByteArray>
#include <QString>

// Under Wine the line is a pair of pseudo-terminals joined by socat, each side a COM port of the
// prefix; tools/windows/run-under-wine.sh makes the pairs and names them in TEST_PORT_PAIRS
// ("COM10:COM11,COM12:COM13"). The code under test opens the first port of a pair by its name,
// and the test plays the device on the second with plain ReadFile and WriteFile.
class PseudoTerminal
{
public:
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    QString slavePath() const { return programSide; }

    // The device sends these bytes.
    void write(const QByteArray &bytes);

    // Bytes the program has put on the line so far, without waiting; at most `limit` of them.
    QByteArray readNow(qsizetype limit = -1);

    // How many bytes the program has put on the line that have reached the device side's driver
    // and that the device has not read yet.
    int unreadByDevice() const;

    // Waits until `count` bytes have come, or until `timeoutMs` has passed; returns what came.
    // The calling thread's event loop runs meanwhile, as the program's does while a device reads.
    QByteArray read(qsizetype count, int timeoutMs = 5000);

    // The device side cannot see what the program's side holds: the tests that ask skip under
    // Wine before they do, and asking anyway fails loudly.
    int heldBySlave() const;

    // Lets go of the device side. The line stays up (the runner holds it), so this is no unplugging:
    // the tests that unplug skip under Wine.
    void closeMaster();

    // The device side cannot hang the line up under Wine: always false.
    bool hangUp() { return false; }

private:
    int pair = -1;
    QString programSide;
    void *deviceSide = nullptr;
};
