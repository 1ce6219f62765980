#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
#
# SPDX-License-Identifier: MIT

"""What a screen reader's questions cost, on the largest receive: the program, as a device sent it
4 MiB of any byte at all, asked through the AT-SPI bus as Orca asks a text box while its user
reads the end of the receive box and moves back through it word by word. Prints rows of the
bench's table (bench/README.md) on standard output, progress on standard error.

Run by bench/run.sh, through tests/on-accessibility-bus.sh on an X display.
Usage: screenreaderbench.py AT_PORT_ONE PROGRAM
"""

import os
import random
import statistics
import sys
import time
import warnings

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from screenreaderdriver import (Atspi, Device, Program, fail, tell_the_bus_a_screen_reader_runs,
                                wait_for)

RECEIVED = 4 * 1024 * 1024
WORDS_BACK = 200
ROUNDS = 5
TARGET_MS = 5.0

Boundary = Atspi.TextBoundaryType
QUERIES = {
    "character": [(Atspi.Text.get_text_at_offset, Boundary.CHAR),
                  (Atspi.Text.get_text_before_offset, Boundary.CHAR)],
    "word": [(Atspi.Text.get_text_at_offset, Boundary.WORD_START),
             (Atspi.Text.get_text_before_offset, Boundary.WORD_START)],
    "sentence": [(Atspi.Text.get_text_at_offset, Boundary.SENTENCE_START),
                 (Atspi.Text.get_text_before_offset, Boundary.SENTENCE_START)],
    "line": [(Atspi.Text.get_text_at_offset, Boundary.LINE_START),
             (Atspi.Text.get_text_before_offset, Boundary.LINE_START)],
}


def progress(step):
    print(f"screenreaderbench: {step}", file=sys.stderr, flush=True)


def resident_mib(pid):
    with open(f"/proc/{pid}/status", encoding="ascii") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


def timed(query, box, offset, boundary):
    started = time.perf_counter()
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        answer = query(box, offset, boundary)
    return (time.perf_counter() - started) * 1000, answer


def words_back(box, length):
    """The offsets a reader passes moving back word by word from the end."""
    offsets = [length]
    while len(offsets) <= WORDS_BACK:
        _, word = timed(Atspi.Text.get_text_before_offset, box, offsets[-1], Boundary.WORD_START)
        if word.start_offset < 0 or word.start_offset >= offsets[-1]:
            fail(f"no word before offset {offsets[-1]}")
        offsets.append(word.start_offset)
    return offsets


def row(what, program, target="", met=""):
    return f"| {what} | {program} | – | {target} | {met} |"


def main():
    at_port_one, program_path = sys.argv[1:3]
    tell_the_bus_a_screen_reader_runs()
    Atspi.init()
    device = Device()
    program = Program(at_port_one, program_path, device)
    try:
        progress("receiving 4 MiB of random bytes")
        device.send(random.Random(20261217).randbytes(RECEIVED))
        wait_for("the program to take in what the device sent",
                 lambda: device.waiting_for_the_program() == 0, 60)
        program.press("接收資料")
        box = program.receive_box
        length = wait_for("the receive box to hold the text",
                          lambda: Atspi.Text.get_character_count(box), 60)
        pid = program.app.get_process_id()

        progress("asking")
        times = {kind: [] for kind in QUERIES}
        memory = [resident_mib(pid)]
        offsets = words_back(box, length)
        for _ in range(ROUNDS):
            for offset in offsets:
                for kind, queries in QUERIES.items():
                    for query, boundary in queries:
                        times[kind].append(timed(query, box, offset, boundary)[0])
            memory.append(resident_mib(pid))
    finally:
        program.kill()

    calls = len(offsets) * 2 * ROUNDS
    for kind in QUERIES:
        median = statistics.median(times[kind])
        print(row(f"Screen reader on 4 MiB received ({length:,} characters): the {kind} at and "
                  f"before the end and each of the {WORDS_BACK} words before it, through AT-SPI, "
                  f"{calls} calls",
                  f"median {median:.2f} ms, max {max(times[kind]):.2f} ms",
                  f"median ≤ {TARGET_MS:.0f} ms", "yes" if median <= TARGET_MS else "no"))
    growth = memory[-1] - memory[1]
    print(row(f"Resident memory over {ROUNDS} rounds of those questions: after the first, and "
              "what the others added",
              f"{memory[1]:.1f} MiB, then {growth:+.1f} MiB", "no growth",
              "yes" if growth < 1 else "no"))


if __name__ == "__main__":
    main()
