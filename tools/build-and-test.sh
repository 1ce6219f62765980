#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
#
# SPDX-License-Identifier: MIT

# Checks the repository (licensing, formatting, links), builds everything and runs every test:
# once as shipped, then on the Debian package, on Windows (cross-built here, tested under Debian
# 13's Wine in a chroot) and on Debian 13 (in the same chroot); checks that the packages come out
# the same when built again elsewhere; and last runs the tests under AddressSanitizer and
# UndefinedBehaviorSanitizer (any report fails the run).
# Each step's time is printed as it ends.
set -euo pipefail
cd "$(dirname "$0")/.."

step() {
    local started=$SECONDS
    "$@"
    echo "build-and-test: '$*' took $((SECONDS - started)) s" >&2
}

step tools/install-packages.sh
step tools/check-repository.sh

step cmake --preset release
step cmake --build --preset release
step ctest --preset release
# The byte paths and the lock reader fuzzed, each for a minute, with clang's libFuzzer.
step tools/run-fuzzers.sh
# The port tests again on the kernel's serial driver, two emulated UARTs in a virtual machine.
step tools/guest/run-port-tests.sh

# The Debian package, checked as a distribution would check it, and the packaged program tested.
# It is installed with apt-get only in CI (CI=true); elsewhere it is unpacked into a temporary
# folder and run from there, so that running the tests installs nothing.
step packaging/check-package.sh build

# The Windows program, cross-built and packed, and its tests under Wine 10 in the Debian 13 system
# (made here, on the first run, with debootstrap).
step tools/windows/build-and-test.sh

# The same sources and the Debian 12 package on Debian 13.
step tools/debian13/build-and-test.sh

# The packages just made, made again in another folder and compared byte for byte.
step tools/check-reproducible.sh

step cmake --preset sanitizers
step cmake --build --preset sanitizers
step ctest --preset sanitizers
