// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#include "screenwatch.h"

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <set>
#include <stdexcept>

#include <poll.h>
#include <xcb/damage.h>

namespace {

template <typename Reply>
using ReplyPointer = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply>
ReplyPointer<Reply> owned(Reply *reply)
{
    return {reply, &std::free};
}

} // namespace

ScreenWatch::ScreenWatch() : connection(xcb_connect(nullptr, nullptr), &xcb_disconnect)
{
    if (xcb_connection_has_error(connection.get()))
        throw std::runtime_error("cannot connect to the X server");
    root = xcb_setup_roots_iterator(xcb_get_setup(connection.get())).data->root;

    const xcb_query_extension_reply_t *damage =
            xcb_get_extension_data(connection.get(), &xcb_damage_id);
    if (!damage || !damage->present)
        throw std::runtime_error("the X server has no DAMAGE extension");
    damageNotify = damage->first_event + XCB_DAMAGE_NOTIFY;
    // The server refuses every other DAMAGE request until the client has asked for the version.
    owned(xcb_damage_query_version_reply(
            connection.get(), xcb_damage_query_version(connection.get(), 1, 1), nullptr));

    const char name[] = "_NET_WM_PID";
    const auto atom = owned(xcb_intern_atom_reply(
            connection.get(), xcb_intern_atom(connection.get(), false, sizeof name - 1, name),
            nullptr));
    pidAtom = atom ? atom->atom : XCB_NONE;

    const uint32_t rootEvents = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection.get(), root, XCB_CW_EVENT_MASK, &rootEvents);
    roundTrip();
}

std::optional<ScreenWatch::Shown> ScreenWatch::awaitShown(pid_t pid, Clock::time_point deadline)
{
    // Window ids are reused once their client has gone, so only windows created during this call
    // are taken, never an earlier program's.
    std::set<xcb_window_t> created;
    std::optional<Shown> shown;
    while (xcb_generic_event_t *event = nextEvent(deadline)) {
        const auto owner = owned(event);
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_CREATE_NOTIFY) {
            const auto *create = reinterpret_cast<xcb_create_notify_event_t *>(event);
            created.insert(create->window);
            xcb_damage_create(connection.get(), xcb_generate_id(connection.get()), create->window,
                              XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
            xcb_flush(connection.get());
        } else if (type == XCB_DESTROY_NOTIFY) {
            created.erase(reinterpret_cast<xcb_destroy_notify_event_t *>(event)->window);
        } else if (type == XCB_MAP_NOTIFY && !shown) {
            const xcb_window_t window = reinterpret_cast<xcb_map_notify_event_t *>(event)->window;
            if (created.count(window) && pidOf(window) == pid)
                shown = Shown{window, Clock::now(), {}};
        } else if (type == damageNotify && shown) {
            if (reinterpret_cast<xcb_damage_notify_event_t *>(event)->drawable == shown->window) {
                shown->drawn = Clock::now();
                return shown;
            }
        }
    }
    return std::nullopt;
}

void ScreenWatch::focus(xcb_window_t window)
{
    xcb_set_input_focus(connection.get(), XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    roundTrip();
}

void ScreenWatch::unfocus()
{
    // Focus on no window: keystrokes go nowhere, and every window is inactive.
    xcb_set_input_focus(connection.get(), XCB_INPUT_FOCUS_NONE, XCB_NONE, XCB_CURRENT_TIME);
    roundTrip();
}

xcb_generic_event_t *ScreenWatch::nextEvent(Clock::time_point deadline)
{
    for (;;) {
        if (xcb_generic_event_t *event = xcb_poll_for_event(connection.get()))
            return event;
        if (xcb_connection_has_error(connection.get()))
            throw std::runtime_error("lost the connection to the X server");
        const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return nullptr;
        pollfd readable{xcb_get_file_descriptor(connection.get()), POLLIN, 0};
        if (::poll(&readable, 1, int(left.count()) + 1) < 0 && errno != EINTR)
            throw std::runtime_error("poll on the X connection failed");
    }
}

pid_t ScreenWatch::pidOf(xcb_window_t window)
{
    const auto property = owned(xcb_get_property_reply(
            connection.get(),
            xcb_get_property(connection.get(), false, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1),
            nullptr));
    if (!property || xcb_get_property_value_length(property.get()) != 4)
        return -1;
    return pid_t(*static_cast<const uint32_t *>(xcb_get_property_value(property.get())));
}

void ScreenWatch::roundTrip()
{
    owned(xcb_get_input_focus_reply(connection.get(), xcb_get_input_focus(connection.get()),
                                    nullptr));
}
