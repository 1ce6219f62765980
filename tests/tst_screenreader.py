#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
#
# SPDX-License-Identifier: MIT

"""The real program as a screen reader meets it: through the AT-SPI bus, as Orca reads it.

The test plays the device, on a pseudo-terminal standing at port 1 (tests/atportone.cpp), and
drives the program through its accessible objects only: texts put in the send box, buttons
pressed, as a screen reader's user does. It holds that
- the boxes are named by their labels, the receive box reads out what arrived through its Text
  interface, a NUL as a space, and a text-changed event tells of each receive;
- every text query of both boxes, for every kind of boundary, before, at and after the start, the
  middle, the end, -1, -2 (the cursor) and one past the end, answers soundly and at once, for texts
  that Qt's own line edit would search for ever in; the program still answers afterwards and ends
  on SIGTERM;
- characters are placed inside the box, and a point far outside it is at no offset;
- a press of 傳送資料 or 接收資料 behind the report of a lost device, or behind the warning of a
  receive beyond the buffer, does nothing: one report, one line on standard error.

Run by tests/on-accessibility-bus.sh on an X display. Exits 77 (skipped) where no bus or no
private mount namespace can be had.
Usage: tst_screenreader.py AT_PORT_ONE PROGRAM
"""

import fcntl
import os
import select
import signal
import struct
import subprocess
import sys
import termios
import threading
import time
import tty
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402

SKIPPED = 77
APPLICATION = "serial-text-exchange"
# Longer than any query takes, even in the sanitizer build; far shorter than a search for ever.
QUERY_BOUND_S = 2.0
RECEIVE_LIMIT = 4 * 1024 * 1024

# Each text as the device sends it, in code page 950 (0xFF arrives as U+FFFD), and as the boxes
# hold it.
TEXTS = [
    ("empty", ""),
    ("41", "41"),
    ("Chinese", "中文"),
    ("&h41 ok", "&h41 ok"),
    ("a leading tab", "\t41"),
    ("a trailing space", "41 "),
    ("U+FFFD", "\ufffd"),
    ("a newline", "4\n1"),
]

BOUNDARIES = [
    Atspi.TextBoundaryType.CHAR,
    Atspi.TextBoundaryType.WORD_START,
    Atspi.TextBoundaryType.WORD_END,
    Atspi.TextBoundaryType.SENTENCE_START,
    Atspi.TextBoundaryType.SENTENCE_END,
    Atspi.TextBoundaryType.LINE_START,
    Atspi.TextBoundaryType.LINE_END,
]


def skip(reason):
    print(f"SKIP: {reason}")
    sys.exit(SKIPPED)


def fail(reason):
    print(f"FAIL: {reason}")
    sys.exit(1)


def run_bus_events():
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


def wait_for(what, condition, seconds=10):
    """Runs the events the bus brings until the condition holds; fails after the time."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        run_bus_events()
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


class Device:
    """The far end of the line at port 1: a pseudo-terminal whose master the test holds.

    The slave stays open here too, so that the program closing its port hangs nothing up."""

    def __init__(self):
        self.master, self.slave = os.openpty()
        # Raw, as a serial line is: no echo, no line editing.
        tty.setraw(self.slave)
        self.path = os.ttyname(self.slave)

    def send(self, data, seconds=60):
        deadline = time.monotonic() + seconds
        while data:
            if not select.select([], [self.master], [], max(0, deadline - time.monotonic()))[1]:
                fail("the program stopped taking in what the device sends")
            data = data[os.write(self.master, data):]

    def waiting_for_the_program(self):
        """The bytes the program has not yet read from the line."""
        held = fcntl.ioctl(self.slave, termios.FIONREAD, struct.pack("i", 0))
        return struct.unpack("i", held)[0]

    def sent_to_it(self):
        """What the program has sent since the last look."""
        data = b""
        while select.select([self.master], [], [], 0)[0]:
            data += os.read(self.master, 65536)
        return data

    def unplug(self):
        os.close(self.master)


class Program:
    """The real program, on the device, as a screen reader's desktop starts it."""

    def __init__(self, at_port_one, program, device):
        environment = dict(os.environ)
        # Qt joins because a screen reader says it runs, not because it is told to.
        environment.pop("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", None)
        environment["QT_QPA_PLATFORM"] = "xcb"
        # In a process group of its own, so that a program that hangs, and no longer ends on a
        # signal, can still be killed with its launcher.
        self.started = subprocess.Popen([at_port_one, device.path, program], env=environment,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                        text=True, start_new_session=True)
        self.error_lines = []
        self.reader = threading.Thread(target=self._read_standard_error, daemon=True)
        self.reader.start()
        self.app = self._joined()
        self.send_box = wait_for("the send box", lambda: self.named("待傳送資料", True))
        self.receive_box = wait_for("the receive box", lambda: self.named("已接收資料", True))
        self.buttons = {name: self.named(name, False) for name in ("傳送資料", "接收資料", "結束")}
        if None in self.buttons.values():
            fail("a button has no accessible name")

    def _read_standard_error(self):
        for line in self.started.stderr:
            self.error_lines.append(line.rstrip("\n"))

    def _joined(self):
        deadline = time.monotonic() + 30
        while True:
            if self.started.poll() is not None:
                self.reader.join(5)
                output = "\n".join(self.error_lines)
                if any(refusal in output for refusal in
                       ("not permitted", "not a mount point", "no port 1 to stand in for")):
                    skip(f"the program cannot be given a port 1 here: {output.strip()}")
                fail(f"the program ended before its window: {output.strip()}")
            if time.monotonic() > deadline:
                fail("the program never joined the AT-SPI bus")
            time.sleep(0.1)
            desktop = Atspi.get_desktop(0)
            for index in range(desktop.get_child_count()):
                candidate = desktop.get_child_at_index(index)
                try:
                    if candidate is not None and candidate.get_name() == APPLICATION:
                        return candidate
                except GLib.Error:
                    pass  # an application that has just gone

    def named(self, name, has_text):
        """The object of the program's window with this name, a text box or not."""
        for accessible in descendants(self.app):
            if accessible.get_name() == name and ("Text" in accessible.get_interfaces()) == has_text:
                return accessible
        return None

    def press(self, name):
        self.buttons[name].do_action(0)

    def boxes_shown(self):
        """The program's message boxes on the screen."""
        return [window for window in children(self.app)
                if window.get_role() in (Atspi.Role.ALERT, Atspi.Role.DIALOG)]

    def status_when_ended(self, seconds=10):
        try:
            status = self.started.wait(seconds)
        except subprocess.TimeoutExpired:
            fail("the program did not end")
        self.reader.join(5)
        return status

    def messages_on_standard_error(self):
        return [line for line in self.error_lines if line.startswith(APPLICATION + ": ")]

    def kill(self):
        try:
            os.killpg(self.started.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.started.wait()


def children(accessible):
    for index in range(accessible.get_child_count()):
        child = accessible.get_child_at_index(index)
        if child is not None:
            yield child


def descendants(accessible):
    for child in children(accessible):
        yield child
        yield from descendants(child)


def text_of(box):
    # Through the Text interface: Debian 13's libatspi also gives Accessible a get_text() of its
    # own (deprecated, no arguments), which the method lookup finds first.
    return Atspi.Text.get_text(box, 0, Atspi.Text.get_character_count(box))


def device_bytes(text):
    return b"\xff" if text == "\ufffd" else text.encode("cp950")


def receive(program, device, data, expected):
    device.send(data)
    wait_for("the program to take in what the device sent",
             lambda: device.waiting_for_the_program() == 0)
    program.press("接收資料")
    wait_for(f"the receive box to read {expected[:20]!r}", lambda: text_of(program.receive_box)
             == expected)


def ask_everything(box, name, text):
    """Every text query a screen reader makes, each answered soundly within the bound."""
    queries = [("GetTextBeforeOffset", Atspi.Text.get_text_before_offset),
               ("GetTextAtOffset", Atspi.Text.get_text_at_offset),
               ("GetTextAfterOffset", Atspi.Text.get_text_after_offset)]
    length = len(text)
    for boundary in BOUNDARIES:
        for query_name, query in queries:
            for offset in (0, length // 2, length, -1, -2, length + 1):
                asked = f"{query_name}({offset}, {boundary.value_nick}) of {name} holding {text!r}"
                started = time.monotonic()
                try:
                    with warnings.catch_warnings():
                        warnings.simplefilter("ignore", DeprecationWarning)
                        answer = query(box, offset, boundary)
                except GLib.Error as error:
                    fail(f"{asked} gave no answer: {error.message}")
                took = time.monotonic() - started
                if took > QUERY_BOUND_S:
                    fail(f"{asked} took {took:.1f} s")
                start, end = answer.start_offset, answer.end_offset
                if start < 0 or end < 0:
                    sound = start == end == -1 and answer.content == ""
                else:
                    sound = start <= end <= length and answer.content == text[start:end]
                if not sound:
                    fail(f"{asked} answered {answer.content!r} {start}..{end}")


def inside(rect, area):
    return (rect.width > 0 and area.x <= rect.x and rect.x + rect.width <= area.x + area.width
            and area.y <= rect.y and rect.y + rect.height <= area.y + area.height)


def reads_and_answers(at_port_one, program_path):
    told = []

    def on_text_changed(event):
        told.append((event.source.get_name(), event.type, event.any_data))

    listener = Atspi.EventListener.new(on_text_changed)
    listener.register("object:text-changed")

    device = Device()
    program = Program(at_port_one, program_path, device)
    try:
        for typed in ("41", "中文"):
            expected = "&h" + typed
            program.send_box.set_text_contents(typed)
            program.press("傳送資料")
            wait_for(f"{expected} on the line",
                     lambda: device.sent_to_it() == expected.encode("cp950"))
            receive(program, device, expected.encode("cp950"), expected)
            wait_for(f"a text-changed event telling of {expected}",
                     lambda: ("已接收資料", "object:text-changed:insert", expected) in told)
            if program.receive_box.get_caret_offset() != len(expected):
                fail(f"the caret stands at {program.receive_box.get_caret_offset()}, "
                     f"not after {expected}")
        print("PASS: named by their labels, received texts read out and told of")

        for name, text in TEXTS:
            program.send_box.set_text_contents(text)
            wait_for(f"the send box to hold {text!r}", lambda: text_of(program.send_box) == text)
            ask_everything(program.send_box, "the send box", text)
            receive(program, device, device_bytes(text), text)
            ask_everything(program.receive_box, "the receive box", text)
        print("PASS: every text query of both boxes answered at once")

        # The device sent 13 bytes with a NUL at the fifth.
        told.clear()
        with_nul = "&h41 DONE ok."
        receive(program, device, b"&h41\x00DONE ok.", with_nul)
        wait_for("a text-changed event telling of the whole text",
                 lambda: ("已接收資料", "object:text-changed:insert", with_nul) in told)
        print("PASS: a NUL read out and told of as a space")

        long_text = "收到 data 123. " * 300
        program.send_box.set_text_contents(long_text)
        receive(program, device, long_text.encode("cp950"), long_text)
        screen = Atspi.CoordType.SCREEN
        for box in (program.send_box, program.receive_box):
            area = Atspi.Component.get_extents(box, screen)
            last = Atspi.Text.get_character_extents(box, len(long_text) - 1, screen)
            ending = Atspi.Text.get_range_extents(box, len(long_text) - 50, len(long_text), screen)
            for what, rect in (("the last character", last), ("the last 50", ending)):
                if not inside(rect, area):
                    fail(f"{what} of {box.get_name()} at {rect.x},{rect.y} {rect.width}x"
                         f"{rect.height}, outside the box at {area.x},{area.y} {area.width}x"
                         f"{area.height}")
            if Atspi.Text.get_offset_at_point(box, area.x - 2000, area.y - 2000, screen) != -1:
                fail(f"a point far outside {box.get_name()} is at an offset")
        print("PASS: characters placed inside the boxes, no offset far outside them")

        # The program still answers, and ends on a signal as it does when closed.
        program.started.send_signal(signal.SIGTERM)
        status = program.status_when_ended()
        if status != 0:
            fail(f"the program ended on SIGTERM with status {status}")
        print("PASS: the program still answers, and ends on SIGTERM")
    finally:
        program.kill()
        listener.deregister("object:text-changed")


def press_behind(at_port_one, program_path, what):
    """A box is up; 傳送資料 and 接收資料 are pressed behind it."""
    device = Device()
    program = Program(at_port_one, program_path, device)
    try:
        program.send_box.set_text_contents("41")
        if what == "loss":
            device.send(b"before")
            wait_for("the program to take in what the device sent",
                     lambda: device.waiting_for_the_program() == 0)
            device.unplug()
        else:
            device.send(b"x" * (RECEIVE_LIMIT + 10))
            wait_for("the program to take in what the device sent",
                     lambda: device.waiting_for_the_program() == 0, seconds=60)
        program.press("接收資料")
        box = wait_for(f"the {what}'s box", lambda: program.boxes_shown())[0]
        program.press("傳送資料")
        program.press("接收資料")
        # A press is a click a moment later: time for those clicks, and for any box they bring.
        time.sleep(1)
        run_bus_events()
        shown = program.boxes_shown()
        if len(shown) != 1:
            fail(f"{len(shown)} boxes shown after presses behind the {what}'s")
        ok = [button for button in descendants(box) if button.get_role() == Atspi.Role.PUSH_BUTTON]
        if len(ok) != 1:
            fail(f"the {what}'s box has {len(ok)} buttons")
        ok[0].do_action(0)
        if what == "loss":
            expected_status = 1
        else:
            wait_for("the warning to go", lambda: not program.boxes_shown())
            if Atspi.Text.get_character_count(program.receive_box) != RECEIVE_LIMIT:
                fail("the receive box lost what arrived before the warning")
            if device.sent_to_it():
                fail("a send behind the warning went out")
            program.press("結束")
            expected_status = 0
        status = program.status_when_ended()
        if status != expected_status:
            fail(f"the program ended with status {status} after the {what}")
        lines = program.messages_on_standard_error()
        if len(lines) != 1:
            fail(f"{len(lines)} lines on standard error after the {what}: {lines}")
        print(f"PASS: presses behind the {what}'s box did nothing")
    finally:
        program.kill()


def main():
    at_port_one, program_path = sys.argv[1:3]
    tell_the_bus_a_screen_reader_runs()
    Atspi.init()
    # A call the program does not answer fails at once, not after libatspi's default.
    Atspi.set_timeout(int(QUERY_BOUND_S * 2000), 10000)
    reads_and_answers(at_port_one, program_path)
    press_behind(at_port_one, program_path, "loss")
    press_behind(at_port_one, program_path, "warning")


if __name__ == "__main__":
    main()
