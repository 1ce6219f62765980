#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
#
# SPDX-License-Identifier: MIT

# Checks the repository (licensing, formatting, links), builds everything and runs every test:
# once as shipped, then on the kernel's serial driver in a virtual machine, on the Debian package,
# on Windows (cross-built here, tested under Debian 13's Wine in a chroot) and on Debian 13 (in the
# same chroot); checks that the packages come out the same when built again elsewhere; and runs the
# tests under AddressSanitizer and UndefinedBehaviorSanitizer (any report fails the run).
# Once the release build is there, the steps that do not need each other run side by side where
# the machine has the cores (tools/run-steps.sh). The run ends with a table of what each step did
# (ran, skipped and why, or failed) and its seconds, and of the test cases each pass skipped.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/run-steps.sh

configureAndBuild() {
    cmake --preset "$1"
    cmake --build --preset "$1"
}

#       step              after (once these ended)  command
addStep packages          -                         tools/install-packages.sh
addStep checks            packages                  tools/check-repository.sh
addStep release-build     checks                    configureAndBuild release
addStep release-tests     release-build             ctest --preset release
# The port tests again on the kernel's serial driver, two emulated UARTs in a virtual machine.
addStep guest             release-build             tools/guest/run-port-tests.sh
# A machine with only USB serial devices, in the same virtual machine: QEMU's FTDI adapter and the
# kernel's CDC-ACM gadget.
addStep guest-usb         release-build             tools/guest/run-usb-tests.sh
# The Debian package, checked as a distribution would check it, and the packaged program tested.
# It is installed with apt-get only in CI (CI=true); elsewhere it is unpacked into a temporary
# folder and run from there, so that running the tests installs nothing.
addStep package           release-build             packaging/check-package.sh build
# The Debian 13 system that the next two share (made with debootstrap on the first run).
addStep debian13-root     packages                  tools/debian13/make-root.sh
# The Windows program, cross-built and packed, and its tests under Wine 10 in that system.
addStep windows           release-build,debian13-root  tools/windows/build-and-test.sh
# The same sources and the Debian 12 package on Debian 13.
addStep debian13          package,debian13-root     tools/debian13/build-and-test.sh
# The packages just made, made again in another folder and compared byte for byte.
addStep reproducible      package,windows           tools/check-reproducible.sh
# The byte paths, the lock reader and the receive box's accessible interface fuzzed, each for a
# minute, with clang's libFuzzer.
addStep fuzzers           checks                    tools/run-fuzzers.sh
addStep sanitizer-build   checks                    configureAndBuild sanitizers
addStep sanitizer-tests   sanitizer-build           ctest --preset sanitizers

# Where each pass's tests leave their output (CTest keeps every test's whole in LastTest.log).
#       pass                       step             output
addPass 'release ctest'            release-tests    build/Testing/Temporary/LastTest.log
addPass 'guest port tests'         guest            step:guest
addPass 'guest USB tests'          guest-usb        step:guest-usb
addPass 'packaged program'         package          step:package
addPass 'Windows tests under Wine' windows          build-windows/Testing/Temporary/LastTest.log \
    build-windows/tst_endtoend.txt
addPass 'Debian 13 pass'           debian13         build-debian13/root/src/build/Testing/Temporary/LastTest.log \
    build-debian13/root/src/build/tst_endtoend-installed.txt
addPass 'fuzzers'                  fuzzers          build-fuzz/Testing/Temporary/LastTest.log
addPass 'sanitizer ctest'          sanitizer-tests  build-sanitizers/Testing/Temporary/LastTest.log

runSteps
