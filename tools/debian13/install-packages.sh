#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
#
# SPDX-License-Identifier: MIT

# Run inside the Debian 13 system (tools/debian13/root.sh): installs what its two passes need, the
# Linux build (tools/debian13/inside.sh) and the tests of the Windows build under Debian's Wine
# (tools/windows/test-under-wine.sh), all without the packages they recommend. Does nothing when
# they are all there already.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive

packages=(
    cmake ninja-build g++ pkg-config qt6-base-dev qt6-serialport-dev libgl-dev
    # Debian 13 ships Qt's platform plugins apart, recommended by Qt Gui; recommends are not taken
    qt6-qpa-plugins
    xvfb xauth xdotool xclip libxcb1-dev fonts-arphic-uming libxcb-damage0-dev librsvg2-bin
    dbus-daemon at-spi2-core python3-pyatspi
    # the desktops' themes the receive box is read in (Breeze Dark's colour scheme alone, without
    # the style and its frameworks), a headless Wayland compositor and Qt's Wayland plugin
    qt6ct qt6-gtk-platformtheme adwaita-qt6 kde-style-breeze-data weston qt6-wayland
    # Wine 10, 64-bit only; serial lines for it (socat); reading the installed program's resources
    wine64 socat binutils-mingw-w64-x86-64
)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
        missing+=("$package")
done
[ ${#missing[@]} -gt 0 ] || exit 0
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}" >/tmp/apt.log ||
    { tail -n 20 /tmp/apt.log >&2; exit 1; }
