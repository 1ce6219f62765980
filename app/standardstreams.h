// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#pragma once

// Every message also goes to standard error, for whoever never sees its box; that copy must never
// hold the box back or end the program. Unix only, and to be called first, before anything opens a
// file or writes a line: a program started with a standard descriptor closed would otherwise hand
// that number to the next file it opens (the X server's connection, which the line would then go
// into).
//
// Descriptors 0 to 2 that are closed are opened on /dev/null. Standard error that is a pipe or a
// terminal gets a description of its own that never waits, so a line that cannot be written at
// once (a pipe nobody reads, a terminal stopped with Ctrl+S) is dropped; the description it
// replaces, shared with whoever started the program, is left as it was. And a write to a pipe
// nobody reads any more fails rather than ending the program with SIGPIPE, which a window program
// has no use for.
void prepareStandardStreams();
