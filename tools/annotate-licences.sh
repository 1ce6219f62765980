#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
#
# SPDX-License-Identifier: MIT

# Gives every file that git tracks and that has no licensing yet its copyright and licence in the
# REUSE layout: an SPDX header in the file's own comment syntax, or a FILE.license beside a file
# that cannot carry a comment or whose tools would drop one. Files that have one are left alone,
# so this runs again unchanged after new files are added (git add them first); `reuse lint`
# (tools/check-repository.sh) checks the result. A type reuse does not know stops the run: add it
# to the matching list below.
set -euo pipefail
cd "$(dirname "$0")/.."

# Pictures; Qt Designer forms and JSON, which take no comment that their tools keep; manual pages
# (reuse knows no roff comments); the Debian changelog and copyright files, whose formats have none.
dotLicense=('**/*.png' '**/*.ico' '**/*.svg' '**/*.ui' '**/*.json' '**/*.1' CHANGELOG
    packaging/copyright)
# Files that take # comments but whose names tell reuse nothing.
hashComments=(.ci/run .ci/allowed-skips .clang-format packaging/lintian-overrides '**/*.desktop'
    '**/sanitizer-suppressions.txt' tests/codepage950.txt tools/guest/init)
# Windows resource scripts, which the C preprocessor reads.
cComments=('**/*.rc' '**/*.rc.in')
# AppStream metadata, under the permissive licence that software centres ask for.
metadata=('**/*.metainfo.xml')
# The licence texts carry none; the fuzz targets' inputs have theirs in .reuse/dep5, the rules.
unlicensed=(LICENSE 'LICENSES/*' '**/*.license' .reuse/dep5 'fuzz/corpus/**')

# annotate REUSE-OPTION... -- PATTERN...: the tracked files that match the glob patterns.
annotate() {
    local -a options=() patterns=() files
    while [ "$1" != -- ]; do
        options+=("$1")
        shift
    done
    shift
    for pattern; do
        [[ $pattern == :* ]] || pattern=":(glob)$pattern"
        patterns+=("$pattern")
    done
    mapfile -d '' -t files < <(git ls-files -z -- "${patterns[@]}")
    [ ${#files[@]} -eq 0 ] || reuse annotate --copyright 'The serial-text-exchange developers' \
        --year 2026 --skip-existing "${options[@]}" "${files[@]}"
}

# One function, and its call and the exit on one line: bash reads a script as it runs, and reuse
# also annotates this one.
main() {
    annotate --license MIT --force-dot-license -- "${dotLicense[@]}"
    annotate --license MIT --style python -- "${hashComments[@]}"
    annotate --license MIT --style c -- "${cComments[@]}"
    annotate --license FSFAP -- "${metadata[@]}"
    # Everything else, in the comment syntax that reuse knows from the file's name.
    others=('**')
    for pattern in "${dotLicense[@]}" "${hashComments[@]}" "${cComments[@]}" "${metadata[@]}" \
        "${unlicensed[@]}"; do
        others+=(":(exclude,glob)$pattern")
    done
    annotate --license MIT -- "${others[@]}"
}

main; exit
