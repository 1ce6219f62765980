#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
#
# SPDX-License-Identifier: MIT

# Run by tools/debian13/build-and-test.sh inside the Debian 13 system, from the copy of the source
# in /src: installs what the Linux build needs (no Windows tools), builds the release preset with
# no compiler warning allowed, runs its tests, then installs the Debian 12 package from
# PACKAGE_FOLDER and runs the end-to-end test on the installed program.
# Usage: inside.sh PACKAGE_FOLDER
set -euo pipefail
cd /src
export DEBIAN_FRONTEND=noninteractive

step() {
    local started=$SECONDS
    "$@"
    echo "debian13: '$*' took $((SECONDS - started)) s" >&2
}

packages=(
    cmake ninja-build g++ pkg-config qt6-base-dev qt6-serialport-dev libgl-dev
    # Debian 13 ships Qt's platform plugins apart, recommended by Qt Gui; recommends are not taken
    qt6-qpa-plugins
    xvfb xauth xdotool xclip libxcb1-dev fonts-arphic-uming libxcb-damage0-dev librsvg2-bin
    dbus-daemon at-spi2-core python3-pyatspi
)

installPackages() {
    local package missing=()
    for package in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$package")
    done
    [ ${#missing[@]} -gt 0 ] || return 0
    apt-get update -q
    apt-get install -y -q --no-install-recommends "${missing[@]}" >/tmp/apt.log ||
        { tail -n 20 /tmp/apt.log >&2; return 1; }
}

build() {
    cmake --preset release >/dev/null
    cmake --build --preset release -j2 | tee /tmp/build.log
    ! grep -q 'warning:' /tmp/build.log || { echo "debian13: the build has warnings" >&2; return 1; }
}

installedEndToEnd() {
    local package=("$1"/*.deb)
    # As a user installs it, with what its dependencies recommend.
    apt-get install -y -q "${package[0]}" >/tmp/apt.log || { tail -n 20 /tmp/apt.log >&2; return 1; }
    PROGRAM_UNDER_TEST=/usr/bin/serial-text-exchange \
        xvfb-run -a -s '-screen 0 1024x768x24' build/tests/tst_endtoend
    apt-get remove -y -q serial-text-exchange >/dev/null
}

step installPackages
step build
step ctest --preset release
step installedEndToEnd "$1"
echo "debian13: built, tested, and the Debian 12 package installed and run end to end"
