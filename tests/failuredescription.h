// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include "serialcontrol.h"
#include "serialerror.h"

#include <QString>

#include <functional>

// What a step of the port layer tells the user when it fails; empty when it succeeds.
inline QString descriptionOfFailure(const std::function<void()> &step)
{
    try {
        step();
    } catch (const SerialError &error) {
        return error.description();
    }
    return {};
}

// What a receive tells the user of a lost device; empty while the device is there.
inline QString descriptionOfLoss(const SerialControl::Reception &reception)
{
    return reception.loss ? reception.loss->description() : QString();
}
