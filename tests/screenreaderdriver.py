# SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
#
# SPDX-License-Identifier: MIT

"""The real program driven as a screen reader's user drives it, through the AT-SPI bus, with the
test playing the device on a pseudo-terminal at port 1 (tests/atportone.cpp): for
tests/tst_screenreader.py and the bench's bench/screenreaderbench.py, run on an X display by
tests/on-accessibility-bus.sh."""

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


def receive(program, device, data, expected, seconds=10):
    """The device sends; once the program has taken it in, 接收資料 is pressed."""
    device.send(data)
    wait_for("the program to take in what the device sent",
             lambda: device.waiting_for_the_program() == 0, seconds)
    program.press("接收資料")
    wait_for(f"the receive box to read {expected[:20]!r}",
             lambda: text_of(program.receive_box) == expected, seconds)
