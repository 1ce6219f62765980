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

import signal
import sys
import time
import warnings

from screenreaderdriver import (Atspi, Device, GLib, Program, descendants, fail, receive,
                                run_bus_events, tell_the_bus_a_screen_reader_runs, text_of,
                                wait_for)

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

GRANULARITIES = [
    Atspi.TextGranularity.CHAR,
    Atspi.TextGranularity.WORD,
    Atspi.TextGranularity.SENTENCE,
    Atspi.TextGranularity.LINE,
    Atspi.TextGranularity.PARAGRAPH,
]


def device_bytes(text):
    return b"\xff" if text == "\ufffd" else text.encode("cp950")


def offers_string_at_offset(box):
    """Qt 6.8 answers the newer GetStringAtOffset; Qt 6.4 refuses it at once."""
    started = time.monotonic()
    try:
        Atspi.Text.get_string_at_offset(box, 0, Atspi.TextGranularity.CHAR)
        return True
    except GLib.Error:
        if time.monotonic() - started > QUERY_BOUND_S:
            fail("GetStringAtOffset gave no answer")
        return False


def ask_everything(box, name, text, string_at_offset):
    """Every text query a screen reader makes, each answered soundly within the bound."""
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        queries = [(f"{query_name}(%d, {boundary.value_nick})",
                    lambda offset, query=query, boundary=boundary: query(box, offset, boundary))
                   for boundary in BOUNDARIES
                   for query_name, query in (("GetTextBeforeOffset", Atspi.Text.get_text_before_offset),
                                             ("GetTextAtOffset", Atspi.Text.get_text_at_offset),
                                             ("GetTextAfterOffset", Atspi.Text.get_text_after_offset))]
    if string_at_offset:
        queries += [(f"GetStringAtOffset(%d, {granularity.value_nick})",
                     lambda offset, granularity=granularity:
                     Atspi.Text.get_string_at_offset(box, offset, granularity))
                    for granularity in GRANULARITIES]
    length = len(text)
    for query_name, query in queries:
        for offset in (0, length // 2, length, -1, -2, length + 1):
            asked = f"{query_name % offset} of {name} holding {text!r}"
            started = time.monotonic()
            try:
                with warnings.catch_warnings():
                    warnings.simplefilter("ignore", DeprecationWarning)
                    answer = query(offset)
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

        string_at_offset = offers_string_at_offset(program.send_box)
        for name, text in TEXTS:
            program.send_box.set_text_contents(text)
            wait_for(f"the send box to hold {text!r}", lambda: text_of(program.send_box) == text)
            ask_everything(program.send_box, "the send box", text, string_at_offset)
            receive(program, device, device_bytes(text), text)
            ask_everything(program.receive_box, "the receive box", text, string_at_offset)
        print("PASS: every text query of both boxes answered at once"
              + ("" if string_at_offset else " (Qt offers no GetStringAtOffset here)"))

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
