#!/usr/bin/env bash
# Builds everything and runs every test: once as shipped, then on the installed Debian package, then
# under AddressSanitizer and UndefinedBehaviorSanitizer (any report fails the run).
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-packages.sh

cmake --preset release
cmake --build --preset release
ctest --preset release

# The Debian package, installed as a user would install it, and the installed program tested.
packaging/check-package.sh build

# The Windows program, cross-built, and its tests under Wine.
tools/windows/build-and-test.sh

cmake --preset sanitizers
cmake --build --preset sanitizers
ctest --preset sanitizers
