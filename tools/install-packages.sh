#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
#
# SPDX-License-Identifier: MIT

# Installs the Debian packages that building, running and testing need. Does nothing when they
# are all there already, so that repeated runs stay fast and work offline.
set -euo pipefail

packages=(
    # building
    cmake ninja-build g++ pkg-config qt6-base-dev qt6-serialport-dev libgl-dev
    # running and testing without a desktop or a serial port
    xvfb xauth xdotool libxcb1-dev fonts-arphic-uming
    # building the bench, which watches windows appear through the X server's DAMAGE extension
    libxcb-damage0-dev
    # packaging: rendering the large icons, and checking the package as Debian would
    dpkg-dev file desktop-file-utils librsvg2-bin lintian appstream man-db groff-base bsdextrautils
    # checking the repository: licensing (reuse reads .gitignore through git) and formatting
    reuse git clang-format
    # the Windows build: cross-compiler, Wine and serial lines to test it on, clipboard, installer
    g++-mingw-w64-x86-64-posix wine64 socat xclip nsis
    # the Debian 13 pass (a chroot), and the packages built twice and compared byte for byte
    debootstrap diffoscope-minimal strip-nondeterminism
)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
        missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}" >&2
"${sudo[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y "${missing[@]}"
