#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
#
# SPDX-License-Identifier: MIT

# Checks that the packages built here come out bit for bit the same when built again: clones the
# repository into a new temporary folder (another path, fresh file times, later), carries over the
# uncommitted changes to tracked files, builds there the packages that exist here (the .deb in
# build/package, the zip and the installer in build-windows/package) and compares them byte for
# byte. Each difference is shown by diffoscope and fails the check. The sums in each SHA256SUMS
# must match too. Run after packaging/check-package.sh and tools/windows/build-and-test.sh.
# Usage: tools/check-reproducible.sh
set -euo pipefail
cd "$(dirname "$0")/.."

fail() {
    echo "check-reproducible: $*" >&2
    exit 1
}

packages=()
for package in build/package/*.deb build-windows/package/*.zip build-windows/package/*.exe; do
    [ ! -f "$package" ] || packages+=("$package")
done
[ ${#packages[@]} -gt 0 ] || fail "no package has been built here to compare"

for folder in build/package build-windows/package; do
    [ ! -d "$folder" ] || (cd "$folder" && sha256sum --check --strict SHA256SUMS) ||
        fail "$folder/SHA256SUMS does not match the packages beside it"
done

other=$(mktemp -d)
trap 'rm -rf "$other"' EXIT
again=$other/serial-text-exchange
# --no-local: the files are written anew, not hard-linked, so none keeps a time from here.
git clone --quiet --no-local . "$again"
git diff --binary HEAD | git -C "$again" apply --allow-empty
# The Windows build looks for its Qt in ../shared beside the clone.
[ ! -d ../shared ] || ln -s "$(realpath ../shared)" "$other/shared"
echo "check-reproducible: building ${packages[*]} again in $again" >&2

buildDeb() {
    cmake --preset release >/dev/null
    nice cmake --build --preset release --target serial-text-exchange icons documents
    cpack --config build/CPackConfig.cmake -B build/package >/dev/null
}

buildWindowsPackages() {
    mkdir -p build-windows
    tar -xJf ../shared/windows/qt-6.4.2-mingw-w64-x86_64.tar.xz -C build-windows
    cmake --preset windows >/dev/null
    nice cmake --build --preset windows --target serial-text-exchange
    cpack --config build-windows/CPackConfig.cmake -B build-windows/package >/dev/null
}

here=$PWD
(
    cd "$again"
    [ ! -d "$here/build/package" ] || buildDeb
    [ ! -d "$here/build-windows/package" ] || buildWindowsPackages
)

differing=()
for package in "${packages[@]}"; do
    if cmp --quiet "$package" "$again/$package"; then
        echo "check-reproducible: $package is the same when built again"
    else
        differing+=("$package")
        echo "check-reproducible: $package differs when built again in $again:" >&2
        # The first lines say what differs; the whole report can run to megabytes.
        diffoscope --text - "$package" "$again/$package" 2>&1 | head -n 200 >&2 || true
    fi
done
# Packages made here before the last commit carry the time of the commit before, and so differ.
[ ${#differing[@]} -eq 0 ] || fail "not reproducible: ${differing[*]}"
