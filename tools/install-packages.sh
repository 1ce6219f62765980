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
    # what a screen reader meets: a private D-Bus session, the AT-SPI bus, and a reader's library
    dbus-daemon at-spi2-core python3-pyatspi
    # the desktops' themes the receive box is read in: qt6ct's, GNOME's through GTK, adwaita-qt's
    # (KDE's colour scheme is among the bare packages below); a headless Wayland compositor and
    # Qt's Wayland plugin, to see the name a window gives there
    qt6ct qt6-gtk-platformtheme adwaita-qt6 weston qt6-wayland
    # building the bench, which watches windows appear through the X server's DAMAGE extension
    libxcb-damage0-dev
    # packaging: rendering the large icons, and checking the package as Debian would
    dpkg-dev file desktop-file-utils librsvg2-bin lintian appstream man-db groff-base bsdextrautils
    # checking the repository: licensing (reuse reads .gitignore through git), formatting, links
    reuse git clang-format python3
    # the end-to-end test's clipboard; the Windows build: cross-compiler, installer (Wine and the
    # rest of its tests are in the Debian 13 system: tools/debian13/install-packages.sh)
    xclip g++-mingw-w64-x86-64-posix nsis
    # fuzzing the byte paths: clang and its libFuzzer
    clang libclang-rt-dev
    # a virtual machine with two emulated UARTs joined as a null modem, to test on the kernel's
    # own serial driver (its kernel is unpacked from linux-image-amd64, never installed)
    qemu-system-x86 busybox-static
)
# Installed without the packages they recommend: diffoscope's would add some hundred, fonts among
# them, and a new font changes which face draws a character in the layout tests.
bare=(
    # the Debian 13 pass (a chroot), and the packages built twice and compared byte for byte
    debootstrap diffoscope-minimal
    # Breeze Dark, the colour scheme that Plasma writes into kdeglobals, where Qt's own KDE theme
    # reads it (Debian 12 has no Plasma integration for Qt 6); it comes with Breeze's Qt 5 style
    kde-style-breeze
)

# Prints those of the named packages that are not installed.
notInstalled() {
    local package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
            echo "$package"
    done
}
mapfile -t missing < <(notInstalled "${packages[@]}")
mapfile -t missingBare < <(notInstalled "${bare[@]}")
[ ${#missing[@]} -eq 0 ] && [ ${#missingBare[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]} ${missingBare[*]}" >&2
"${sudo[@]}" apt-get update
[ ${#missing[@]} -eq 0 ] ||
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y "${missing[@]}"
[ ${#missingBare[@]} -eq 0 ] ||
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends \
        "${missingBare[@]}"
