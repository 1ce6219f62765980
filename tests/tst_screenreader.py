#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
#
# SPDX-License-Identifier: MIT

"""The real program as a screen reader meets it: through the AT-SPI bus, as Orca reads it.

Started on the loopback plug, which sends back what the program sends, the program is driven
through its accessible objects: the send box is given a text, the send and receive buttons are
pressed. The boxes must be named by their labels, the receive box must read out what arrived
through its Text interface, and a text-changed event must tell of each receive.

Run by tests/on-accessibility-bus.sh on an X display. Exits 77 (skipped) where no bus or no
private mount namespace can be had.
Usage: tst_screenreader.py LOOPBACK_PLUG PROGRAM
"""

import os
import subprocess
import sys
import time
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402

SKIPPED = 77
APPLICATION = "serial-text-exchange"


def skip(reason):
    print(f"SKIP: {reason}")
    sys.exit(SKIPPED)


def fail(reason):
    print(f"FAIL: {reason}")
    sys.exit(1)


def wait_for(what, condition, seconds=10):
    """Runs the events the bus brings until the condition holds; fails after the time."""
    context = GLib.MainContext.default()
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        while context.pending():
            context.iteration(False)
        result = condition()
        if result:
            return result
        time.sleep(0.05)
    fail(f"gave up waiting for {what}")


def tell_the_bus_a_screen_reader_runs():
    """As Orca does when it starts: applications then join the AT-SPI bus."""
    session = Gio.bus_get_sync(Gio.BusType.SESSION, None)

    def bus_is_there():
        try:
            session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties",
                              "Set", GLib.Variant("(ssv)", ("org.a11y.Status",
                                                            "ScreenReaderEnabled",
                                                            GLib.Variant("b", True))),
                              None, Gio.DBusCallFlags.NONE, 1000, None)
            return True
        except GLib.Error:
            return False

    deadline = time.monotonic() + 10
    while not bus_is_there():
        if time.monotonic() > deadline:
            skip("no AT-SPI bus came up on the session bus")
        time.sleep(0.1)


def descendants(accessible):
    for index in range(accessible.get_child_count()):
        child = accessible.get_child_at_index(index)
        if child is not None:
            yield child
            yield from descendants(child)


def application():
    desktop = Atspi.get_desktop(0)
    for index in range(desktop.get_child_count()):
        candidate = desktop.get_child_at_index(index)
        if candidate is not None and candidate.get_name() == APPLICATION:
            return candidate
    return None


def named(app, name, has_text):
    """The object of the program's window with this name, a text box or not."""
    for accessible in descendants(app):
        if accessible.get_name() == name and ("Text" in accessible.get_interfaces()) == has_text:
            return accessible
    return None


def text_of(box):
    # Through the Text interface: Debian 13's libatspi gives Accessible a get_text() of its own
    # (deprecated, no arguments), which the method lookup finds first.
    return Atspi.Text.get_text(box, 0, Atspi.Text.get_character_count(box))


def main():
    plug, program = sys.argv[1:3]
    tell_the_bus_a_screen_reader_runs()
    Atspi.init()

    told = []

    def on_text_changed(event):
        told.append((event.source.get_name(), event.type, event.any_data))

    listener = Atspi.EventListener.new(on_text_changed)
    listener.register("object:text-changed")

    # Qt joins because a screen reader says it runs, not because it is told to.
    environment = dict(os.environ)
    environment.pop("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", None)
    environment["QT_QPA_PLATFORM"] = "xcb"
    started = subprocess.Popen([plug, program], env=environment, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, text=True)
    try:
        deadline = time.monotonic() + 30
        app = None
        while app is None:
            if started.poll() is not None:
                output = started.stdout.read()
                if any(refusal in output for refusal in
                       ("not permitted", "not a mount point", "no port 1 to stand in for")):
                    skip(f"the loopback plug cannot run here: {output.strip()}")
                fail(f"the program ended before its window: {output.strip()}")
            if time.monotonic() > deadline:
                fail("the program never joined the AT-SPI bus")
            time.sleep(0.1)
            app = application()

        send_box = wait_for("the send box", lambda: named(app, "待傳送資料", True))
        receive_box = wait_for("the receive box", lambda: named(app, "已接收資料", True))
        send = named(app, "傳送資料", False)
        receive = named(app, "接收資料", False)
        if send is None or receive is None:
            fail("the send or receive button has no accessible name")

        for typed in ("41", "中文"):
            expected = "&h" + typed
            send_box.set_text_contents(typed)
            send.do_action(0)
            # The plug sends it back; the program has it once the line has carried it.
            time.sleep(0.5)
            receive.do_action(0)
            wait_for(f"the receive box to read {expected}", lambda: text_of(receive_box) == expected)
            wait_for(f"a text-changed event telling of {expected}",
                     lambda: ("已接收資料", "object:text-changed:insert", expected) in told)
            if receive_box.get_caret_offset() != len(expected):
                fail(f"the caret stands at {receive_box.get_caret_offset()}, not after {expected}")
            # The word at the caret, as a screen reader asks when told to read the current word
            # (through the call Qt answers, which newer readers no longer use).
            with warnings.catch_warnings():
                warnings.simplefilter("ignore", DeprecationWarning)
                word = receive_box.get_text_at_offset(len(expected),
                                                      Atspi.TextBoundaryType.WORD_START)
            if word is None or word.end_offset != len(expected):
                fail("the word at the caret went unanswered")
            print(f"PASS: received {expected}, read out and told of")

        named(app, "結束", False).do_action(0)
        try:
            status = started.wait(10)
        except subprocess.TimeoutExpired:
            fail("the program did not end on 結束")
        if status != 0:
            fail(f"the program ended with status {status}: {started.stdout.read().strip()}")
    finally:
        if started.poll() is None:
            started.kill()
            started.wait()


if __name__ == "__main__":
    main()
