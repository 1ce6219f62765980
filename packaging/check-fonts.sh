#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
#
# SPDX-License-Identifier: MIT

# Run by packaging/check-package.sh inside a minimal Debian system: installs the package as a
# machine that takes no recommended packages would (containers, APT::Install-Recommends "false"),
# then asks fontconfig for a face that has every character of the program's own texts, read from
# the text file CHARACTERS. Without one, the captions show as empty boxes.
# Usage: check-fonts.sh PACKAGE CHARACTERS
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive

fail() {
    echo "check-fonts: $*" >&2
    exit 1
}

apt-get update -q >/tmp/apt.log || { tail -n 20 /tmp/apt.log >&2; fail "apt-get update failed"; }
apt-get install -y -q --no-install-recommends "$1" >/tmp/apt.log ||
    { tail -n 20 /tmp/apt.log >&2; fail "apt-get could not install $1"; }

# Code points, as fontconfig's charset takes them.
codePoints=()
while IFS= read -r -n 1 character; do
    [ -z "$character" ] || codePoints+=("$(printf '%x' "'$character")")
done <"$2"
[ ${#codePoints[@]} -gt 0 ] || fail "no characters to look for in $2"

faces=$(fc-list ":charset=${codePoints[*]}" family)
if [ -z "$faces" ]; then
    missing=()
    for codePoint in "${codePoints[@]}"; do
        [ -n "$(fc-list ":charset=$codePoint" family)" ] || missing+=("U+$codePoint")
    done
    fail "no installed face has every character of the program's texts; none has ${missing[*]:-some of them together}"
fi
echo "check-fonts: every one of the program's ${#codePoints[@]} characters is in $(tr '\n' ';' <<<"$faces")"
