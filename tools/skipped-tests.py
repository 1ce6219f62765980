#!/usr/bin/env python3

# SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
#
# SPDX-License-Identifier: MIT

"""Counts the test cases that skipped in one pass of tests, grouped by the reason they gave.

Reads the tests' own output: Qt Test's plain text, as a test prints it or as CTest keeps it whole
in Testing/Temporary/LastTest.log. A skipped case is a line "SKIP   : Class::function(row) reason"
(Qt Test), or "SKIP: reason" from a test that is not Qt Test's (tests/tst_screenreader.py, or
tests/on-accessibility-bus.sh for want of a bus), which then skipped whole; in LastTest.log such a
test is named as CTest names it.
Prints the count on the first line, then each reason with how many cases gave it, most first, and
under it the functions that skipped, each with its number of rows.
Usage: tools/skipped-tests.py FILE...   (status 2 when a file cannot be read)
"""

import collections
import re
import sys
import textwrap

QT_SKIP = "SKIP   : "
OTHER_SKIP = "SKIP: "
# Where a whole suite skips, Qt Test says so once, in the function that prepares the suite.
WHOLE_SUITE = {"initTestCase", "initTestCase_data"}


def qtSkip(line):
    """The case ("Class::function", without its row) and the reason of a Qt Test skip line."""
    rest = line[len(QT_SKIP):]
    opening = rest.find("(")
    if opening < 0:
        return rest, ""
    function = rest[:opening]
    # The row's name may hold parentheses of its own.
    depth = 0
    for position in range(opening, len(rest)):
        depth += {"(": 1, ")": -1}.get(rest[position], 0)
        if depth == 0:
            break
    reason = rest[position + 1:].strip()
    suite, _, name = function.rpartition("::")
    if name in WHOLE_SUITE:
        function = f"{suite} (the whole suite)"
    return function, reason


# How LastTest.log begins each test's output: "3/18 Testing: tst_form1".
CTEST_TEST = re.compile(r"^[0-9]+/[0-9]+ Testing: (.+)$")


def skips(paths):
    for path in paths:
        test = "a test"
        with open(path, encoding="utf-8", errors="replace") as output:
            for line in output:
                # Under Wine and on the guest's console lines may end in \r\n.
                line = line.rstrip("\r\n")
                if line.startswith(QT_SKIP):
                    yield qtSkip(line)
                elif line.startswith(OTHER_SKIP):
                    yield f"{test} (the whole test)", line[len(OTHER_SKIP):].strip()
                elif started := CTEST_TEST.match(line):
                    test = started.group(1)


def main(paths):
    byReason = collections.defaultdict(collections.Counter)
    try:
        for case, reason in skips(paths):
            byReason[reason or "(no reason given)"][case] += 1
    except OSError as error:
        print(f"skipped-tests: {error}", file=sys.stderr)
        return 2
    print(sum(sum(cases.values()) for cases in byReason.values()))
    for reason, cases in sorted(byReason.items(), key=lambda item: -sum(item[1].values())):
        print(f"{sum(cases.values()):4}  {reason}")
        named = ", ".join(
            case if count == 1 else f"{case} ×{count}" for case, count in cases.most_common())
        print(textwrap.fill(named, width=100, initial_indent=" " * 8, subsequent_indent=" " * 8,
                            break_on_hyphens=False))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
