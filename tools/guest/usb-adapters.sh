#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
#
# SPDX-License-Identifier: MIT

# Inside the guest that run-in-guest.sh boots with GUEST_HARDWARE=usb: loads the USB modules of
# the guest's own kernel package, so that QEMU's FTDI adapter is /dev/ttyUSB0 (ftdi_sio, its far
# end the UART ttyS1), and makes a CDC-ACM board of the kernel's own gadget (dummy_hcd, g_serial
# use_acm=1), so that /dev/ttyACM0 is the real cdc-acm driver and /dev/ttyGS0 its far end; starts
# udev from the unpacked package, with its own rules for serial devices (/dev/serial/by-id), and
# runs the command. It tells the tests where things are:
#   TEST_USB_LINES  the two lines, each the program's side and the far end
#   UDEVADM  the unpacked udevadm
#   HOST_CONTROL  the virtio port on which the host unplugs the FTDI adapter when asked
#   GADGET_UDC  the gadget's controller, whose soft_connect unplugs and plugs the board
#
# usage (in the guest): tools/guest/usb-adapters.sh COMMAND [ARGUMENT...]
set -euo pipefail
started=$(date +%s.%N)
cache=$(realpath -m "${GUEST_CACHE:-build/guest}")
[ -f /run/serial-text-exchange-guest ] || { echo "usb-adapters.sh runs in the guest only" >&2; exit 2; }

modules=$(echo "$cache"/kernel/lib/modules/*/kernel)
# No modprobe in the guest: loaded in the order of their dependencies.
for module in usb-common usbcore xhci-hcd xhci-pci usbserial ftdi_sio cdc-acm udc-core \
    dummy_hcd configfs libcomposite u_serial usb_f_acm; do
    /bin/busybox insmod "$(find "$modules" -name "$module.ko" | head -n 1)"
done
/bin/busybox insmod "$(find "$modules" -name g_serial.ko | head -n 1)" use_acm=1

waitFor() {
    local tries=0
    while [ ! -e "$1" ]; do
        tries=$((tries + 1))
        [ $tries -le 200 ] || { echo "guest: $1 never came" >&2; exit 1; }
        sleep 0.1
    done
}
waitFor /dev/ttyUSB0
waitFor /dev/ttyACM0
waitFor /dev/ttyGS0

udev=$cache/udev
mkdir -p /run/udev/rules.d
cp "$udev"/lib/udev/rules.d/50-udev-default.rules "$udev"/lib/udev/rules.d/60-serial.rules \
    /run/udev/rules.d/
# The command runs in a chroot of the host's root, where udev would do nothing else.
export SYSTEMD_IGNORE_CHROOT=1
(exec -a systemd-udevd "$udev/bin/udevadm" --daemon)
"$udev/bin/udevadm" trigger --action=add --subsystem-match=tty --settle

control=
for port in /sys/class/virtio-ports/*; do
    [ "$(cat "$port/name" 2>/dev/null)" = host-control ] && control=/dev/$(basename "$port")
done
export TEST_USB_LINES=/dev/ttyUSB0:/dev/ttyS1,/dev/ttyACM0:/dev/ttyGS0
export UDEVADM=$udev/bin/udevadm HOST_CONTROL=$control
GADGET_UDC=$(echo /sys/class/udc/*)
export GADGET_UDC
echo "guest: USB adapters ready after $(cut -d" " -f1 /proc/uptime) s of uptime" >&2
"$@"
