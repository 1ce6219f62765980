// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include <sys/types.h>
#include <xcb/xcb.h>

// Watches the X server the way a compositor does, for the moment another program's window is
// mapped and the moment it first has pixels on it; and moves the keyboard focus the way a window
// manager does.
class ScreenWatch
{
public:
    using Clock = std::chrono::steady_clock;

    struct Shown
    {
        xcb_window_t window;
        Clock::time_point mapped;
        Clock::time_point drawn;
    };

    ScreenWatch();

    // The first top-level window of `pid` created from now on; nothing when the deadline passes
    // first.
    std::optional<Shown> awaitShown(pid_t pid, Clock::time_point deadline);

    void focus(xcb_window_t window);
    void unfocus();

private:
    xcb_generic_event_t *nextEvent(Clock::time_point deadline);
    pid_t pidOf(xcb_window_t window);
    void roundTrip();

    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection;
    xcb_window_t root = XCB_NONE;
    xcb_atom_t pidAtom = XCB_NONE;
    uint8_t damageNotify = 0;
};
