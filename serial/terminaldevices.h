// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#pragma once

// Linux's major device numbers of the terminal drivers that are told apart by their numbers: by
// the port layer, the tests' fixtures and the modem-line fixture for Wine (which takes nothing
// else of the program's, no Qt and no C++ runtime, so this needs nothing either).
namespace terminaldevices {

// Pseudo-terminal slaves: 136-143 (Unix 98, /dev/pts) and 3 (the old BSD kind, ttyp0).
constexpr bool isPseudoTerminalSlave(unsigned int major)
{
    return major == 3 || (major >= 136 && major <= 143);
}

// cdc-acm's devices (ttyACM0): USB boards of the CDC-ACM class.
inline constexpr unsigned int cdcAcmMajor = 166;

} // namespace terminaldevices
