// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include "machineports.h"

#include <QList>
#include <QString>
#include <QStringList>

// Every text the program gives its user, in a box or on standard error, and the rules by which
// the port's names, the counts and the system's own words go into them. The README's list of
// messages (訊息與處理方式) and the manual pages' DIAGNOSTICS tell each one; tst_messages checks
// that the README holds every fixed part of every text here.
namespace messages {

// The port as every message names it: by the name the program opens, and where that led to
// another device (a link), by the device's own name too, which other programs know it by.
QString port(const QString &device, const QString &node);

// The port's name followed by a word: a space parts a Latin name from the Chinese after it; a
// full-width parenthesis needs none.
QString portBeforeWord(const QString &port);

// Why the port cannot be opened (the reason, the rest of the sentence after 無法開啟 PORT：).
QString notFound();
QString inUse();
QString notASerialPort();
QString unusable();
QString noSerialHardware();
QString linkLeadsNowhere(const QString &target);

// The port cannot be opened because the text encoding is missing: no system words come with it.
QString cannotOpen(const QString &port, const QString &encoding);
// The port cannot be opened for `reason`; `advice`, where there is some, goes on a line of its
// own, and the system's words last, as after every failure of the device.
QString cannotOpen(const QString &port, const QString &reason, const QString &advice,
                   const QString &systemMessage);

// What a machine without port 1 can do, after the list of what it has: a USB serial device made
// port 1 by a udev rule (Linux), or a COM port renumbered (Windows).
QString wayToPortOne(const QList<machineports::UsbSerialDevice> &devices);
QString wayToComPort(const QString &device, const QStringList &ports);

QString cannotWrite(const QString &port, const QString &systemMessage);

// Output that will not reach the device for certain, and output that may not have: what the
// driver held when it could no longer tell how much of that went out. Only a count that is not 0
// is told; the second is an upper bound, and says so.
QString unsentOutput(qint64 unsent, qint64 maybeUndelivered);

// The device went away; with the output that cost, when it cost any that was not told before.
QString deviceGone(const QString &port, qint64 unsent, qint64 maybeUndelivered,
                   const QString &systemMessage);

// Closing gave up on output the line did not take.
QString unsentWhenClosing(const QString &port, qint64 unsent, qint64 maybeUndelivered);

// Received bytes dropped beyond the receive buffer: a warning, after which the program goes on.
QString receivedBeyondTheBuffer(qint64 dropped);

// The caption of every box's one button.
QString ok();

// The system's words, in the system's own language, for what lies under a lock file's name.
QString lockHeldByProcess(const QString &path, qint64 pid);
QString lockIsASymbolicLink(const QString &path);
QString lockIsNotARegularFile(const QString &path);
QString lockCannotBeRead(const QString &path, const QString &reason);
QString lockIsTooLarge(const QString &path, qint64 size);

// The system's words for a name with no device behind it.
QString linkTargetMissing(const QString &name, const QString &target, const QString &reason);
QString nameMissing(const QString &name, const QString &reason);
QString noUartAnswers(const QString &typeFile);

// Every text above as it is written, with %1, %2... where the names, counts and the system's
// words go in, for a test to compare with the README.
QStringList all();

} // namespace messages
