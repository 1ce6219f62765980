// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

#pragma once

// Code page 950's byte structure, as ICU's windows-950 reads it and as both converters split
// received bytes by it: a lead byte takes the next byte with it when that can be a trail byte,
// and the pair is one character or one U+FFFD. Every byte below the lead bytes is a character of
// its own, and 0xFF is none. The tests' reader of tests/codepage950.txt keeps the same rules apart,
// as the table's header states them, to hold these to.
namespace codepage950 {

inline constexpr unsigned char firstLeadByte = 0x81;
inline constexpr unsigned char lastLeadByte = 0xFE;

constexpr bool isLeadByte(unsigned char byte)
{
    return byte >= firstLeadByte && byte <= lastLeadByte;
}

constexpr bool isTrailByte(unsigned char byte)
{
    return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFE);
}

} // namespace codepage950
