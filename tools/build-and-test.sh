#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
#
# SPDX-License-Identifier: MIT

# Checks the repository (licensing, formatting), builds everything and runs every test: once as
# shipped, then on the Debian package, then under AddressSanitizer and UndefinedBehaviorSanitizer
# (any report fails the run).
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-packages.sh
tools/check-repository.sh

cmake --preset release
cmake --build --preset release
ctest --preset release
# The port tests again on the kernel's serial driver, two emulated UARTs in a virtual machine.
tools/guest/run-port-tests.sh

# The Debian package, checked as a distribution would check it, and the packaged program tested.
# It is installed with apt-get only in CI (CI=true); elsewhere it is unpacked into a temporary
# folder and run from there, so that running the tests installs nothing.
packaging/check-package.sh build

# The Windows program, cross-built, and its tests under Wine.
tools/windows/build-and-test.sh

cmake --preset sanitizers
cmake --build --preset sanitizers
ctest --preset sanitizers
