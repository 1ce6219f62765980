#!/usr/bin/env python3

# SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
#
# SPDX-License-Identifier: MIT

"""Checks the links of every Markdown file git tracks.

A link to a file (inline, or a reference-style link's definition) must find a file or folder that
git tracks (a clean clone has nothing else), and a link to a heading (#...) must find that heading
in the file it points to, named as GitHub names headings. Links to the web are not followed: CI may
have no network, and their pages are not ours.
Prints each broken link and fails when there is one.
Usage: tools/check-links.py (from anywhere in the repository)
"""

import os
import re
import subprocess
import sys
import unicodedata
from pathlib import PurePosixPath

LINK = re.compile(r"!?\[(?:[^\]\\]|\\.)*\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)")
# A reference-style link's definition: [name]: target
DEFINITION = re.compile(r"^ {0,3}\[(?:[^\]\\]|\\.)+\]:\s*<?([^\s>]+)>?")
FENCE = re.compile(r"^\s*(```|~~~)")
HEADING = re.compile(r"^(#{1,6})\s+(.*?)\s*#*\s*$")


def outside_code(lines):
    """The lines that are not in fenced code blocks, with inline code blanked out."""
    fenced = False
    for line in lines:
        if FENCE.match(line):
            fenced = not fenced
            continue
        if not fenced:
            yield re.sub(r"`[^`]*`", lambda code: " " * len(code.group()), line)


def slug(heading):
    """GitHub's name for a heading: lower case, punctuation dropped, spaces as hyphens."""
    text = re.sub(r"`([^`]*)`", r"\1", heading).strip().lower()
    kept = "".join(c for c in text
                   if unicodedata.category(c)[0] in "LNM" or c in " -_")
    return kept.replace(" ", "-")


def anchors(text):
    names = {}
    found = set()
    for line in outside_code(text.splitlines()):
        heading = HEADING.match(line)
        if not heading:
            continue
        name = slug(heading.group(2))
        count = names.get(name, 0)
        names[name] = count + 1
        found.add(name if count == 0 else f"{name}-{count}")
    return found


def main():
    root = subprocess.run(["git", "rev-parse", "--show-toplevel"], check=True,
                          capture_output=True, text=True).stdout.strip()
    os.chdir(root)
    tracked = subprocess.run(["git", "ls-files", "-z"], check=True, capture_output=True,
                             text=True).stdout.split("\0")
    files = {name for name in tracked if name}
    folders = {str(parent) for name in files for parent in PurePosixPath(name).parents}
    markdown = sorted(name for name in files if name.endswith(".md"))
    texts = {}

    def text_of(name):
        if name not in texts:
            with open(name, encoding="utf-8") as file:
                texts[name] = file.read()
        return texts[name]

    broken = []
    for name in markdown:
        for line in outside_code(text_of(name).splitlines()):
            for target in LINK.findall(line) + DEFINITION.findall(line):
                if re.match(r"^[a-z][a-z0-9+.-]*:", target, re.IGNORECASE):
                    continue
                path, _, heading = target.partition("#")
                if path:
                    linked = os.path.normpath(os.path.join(os.path.dirname(name), path))
                    linked = linked.replace(os.sep, "/")
                    if linked not in files and linked not in folders:
                        broken.append(f"{name}: {target}: no such file in the repository")
                        continue
                else:
                    linked = name
                if heading and (not linked.endswith(".md")
                                or heading not in anchors(text_of(linked))):
                    broken.append(f"{name}: {target}: no such heading in {linked}")
    for link in broken:
        print(f"check-links: {link}", file=sys.stderr)
    if broken:
        return 1
    print(f"check-links: every link of {len(markdown)} Markdown files leads somewhere")
    return 0


if __name__ == "__main__":
    sys.exit(main())
