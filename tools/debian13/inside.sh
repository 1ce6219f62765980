#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
#
# SPDX-License-Identifier: MIT

# Run by tools/debian13/build-and-test.sh inside the Debian 13 system, from the copy of the source
# in /src: installs what the Debian 13 passes need (tools/debian13/install-packages.sh), builds the
# release preset with no compiler warning allowed, runs its tests, then installs the Debian 12
# package from PACKAGE_FOLDER and runs the end-to-end test on the installed program.
# Usage: inside.sh PACKAGE_FOLDER
set -euo pipefail
cd /src
export DEBIAN_FRONTEND=noninteractive
source tools/step.sh debian13

build() {
    cmake --preset release >/dev/null
    cmake --build --preset release -j2 | tee /tmp/build.log
    ! grep -q 'warning:' /tmp/build.log || { echo "debian13: the build has warnings" >&2; return 1; }
}

# The tests run in a network namespace of their own: the X servers of xvfb-run listen on abstract
# Unix sockets too, which belong to the network namespace, not to the file system (the /tmp of
# this system is its own), and the tests' programs would otherwise reach another X server of the
# same number on this machine, one of a pass running beside this one.
offline() {
    unshare --net "$@"
}

installedEndToEnd() {
    local package=("$1"/*.deb)
    # As a user installs it, with what its dependencies recommend.
    apt-get install -y -q "${package[0]}" >/tmp/apt.log || { tail -n 20 /tmp/apt.log >&2; return 1; }
    # Its output also in a file, where tools/build-and-test.sh counts what it skipped.
    offline env PROGRAM_UNDER_TEST=/usr/bin/serial-text-exchange \
        xvfb-run -a -s '-screen 0 1024x768x24' build/tests/tst_endtoend \
        -o build/tst_endtoend-installed.txt,txt -o -,txt
    apt-get remove -y -q serial-text-exchange >/dev/null
}

step tools/debian13/install-packages.sh
step build
step offline ctest --preset release
step installedEndToEnd "$1"
echo "debian13: built, tested, and the Debian 12 package installed and run end to end"
