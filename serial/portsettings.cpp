// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#include "portsettings.h"

PortSettings PortSettings::forPortNumber(int number)
{
    PortSettings settings;
#ifdef Q_OS_WIN
    settings.device = QStringLiteral("COM%1").arg(number);
#else
    settings.device = QStringLiteral("/dev/ttyS%1").arg(number - 1);
#endif
    return settings;
}
