// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#include "portsettings.h"

#include <QFileInfo>

PortSettings PortSettings::forPortNumber(int number, [[maybe_unused]] const QString &devices)
{
    PortSettings settings;
#ifdef Q_OS_WIN
    settings.device = QStringLiteral("COM%1").arg(number);
#else
    // A link that points nowhere is still port 1's: opening it says so.
    const QString link = devices + QStringLiteral("/serial-text-exchange");
    if (number == 1 && (QFileInfo(link).exists() || QFileInfo(link).isSymLink()))
        settings.device = link;
    else
        settings.device = QStringLiteral("%1/ttyS%2").arg(devices).arg(number - 1);
#endif
    return settings;
}
