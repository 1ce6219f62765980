// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QString>
#include <stdexcept>

// A failure of the port, with a description meant for the user.
class SerialError : public std::runtime_error
{
public:
    explicit SerialError(const QString &description)
        : std::runtime_error(description.toStdString()), userDescription(description)
    {
    }

    QString description() const { return userDescription; }

private:
    QString userDescription;
};
