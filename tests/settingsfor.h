// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include "portsettings.h"

// Port 1's settings, with another device standing in for the machine's own port.
inline PortSettings settingsFor(const QString &device)
{
    PortSettings settings = PortSettings::forPortNumber(1);
    settings.device = device;
    return settings;
}
