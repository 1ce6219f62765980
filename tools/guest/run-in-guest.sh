#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
#
# SPDX-License-Identifier: MIT

# Runs one command in a virtual machine whose serial devices are emulated, so that tests meet the
# kernel's own serial drivers rather than a pseudo-terminal. By default its ttyS0 and ttyS1 are
# two 16550A UARTs joined as a null modem. With GUEST_HARDWARE=usb it is a machine with only a USB
# adapter: no UART at ttyS0's address (the kernel keeps the node), QEMU's FTDI adapter on an xHCI
# controller, joined to a UART at ttyS1 as its far end, and the host unplugs the adapter when the
# guest asks (tools/guest/unplug-relay.py); the guest's own USB modules, and udev, come from
# Debian's packages too (tools/guest/usb-adapters.sh loads them). The guest boots Debian's kernel,
# unpacked (never installed) into a cache under the build folder, from a busybox initramfs, and
# sees the host's root read-only; the command runs in the current folder and its output and
# status are this script's. Where QEMU cannot run, it says why and exits 77, skipped
# (tools/step.sh).
#
# usage: tools/guest/run-in-guest.sh COMMAND [ARGUMENT...]
#   GUEST_CACHE  where the kernel, udev and the initramfs are kept (build/guest)
#   GUEST_TIMEOUT  seconds before the guest is stopped (280)
#   GUEST_HARDWARE  uarts (the default) or usb
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cache=$(realpath -m "${GUEST_CACHE:-$here/../../build/guest}")
source "$here/../step.sh" guest

command -v qemu-system-x86_64 >/dev/null ||
    skipStep "qemu-system-x86_64 is missing (tools/install-packages.sh installs it)"
[ -x /bin/busybox ] || skipStep "/bin/busybox (busybox-static) is missing"
[ $# -gt 0 ] || { echo "usage: $0 COMMAND [ARGUMENT...]" >&2; exit 2; }

kernelPackage() {
    apt-cache depends linux-image-amd64 2>/dev/null | awk '/Depends: linux-image-/ { print $2; exit }'
}

hardware=${GUEST_HARDWARE:-uarts}
case $hardware in
uarts | usb) ;;
*) echo "GUEST_HARDWARE is uarts or usb, not $hardware" >&2; exit 2 ;;
esac

# Unpacks a package of the guest's (never installed) into the cache.
unpackPackage() {
    local package=$1 into=$2
    [ -f "$into/.unpacked" ] && return 0
    rm -rf "$into" "$cache/download"
    mkdir -p "$cache/download"
    (cd "$cache/download" && apt-get download -q "$package" >/dev/null 2>&1) ||
        skipStep "cannot download $package"
    dpkg-deb -x "$cache"/download/*.deb "$into"
    rm -rf "$cache/download"
    touch "$into/.unpacked"
}

unpackKernel() {
    [ -f "$cache/kernel/.unpacked" ] && return 0
    local package
    package=$(kernelPackage)
    [ -n "$package" ] || skipStep "apt knows no linux-image-amd64 package"
    unpackPackage "$package" "$cache/kernel"
}

makeInitramfs() {
    local image=$cache/initramfs.cpio.gz
    [ -f "$image" ] && [ "$image" -nt "$here/init" ] && [ "$image" -nt "$cache/kernel/.unpacked" ] &&
        return 0
    local tree=$cache/initramfs
    rm -rf "$tree"
    mkdir -p "$tree"/{bin,modules,proc,sys,dev}
    cp /bin/busybox "$tree/bin/busybox"
    for applet in sh mount mkdir insmod chroot poweroff sync echo; do
        ln -s busybox "$tree/bin/$applet"
    done
    local modules
    modules=$(echo "$cache"/kernel/lib/modules/*/kernel)
    for module in virtio_ring virtio virtio_pci_modern_dev virtio_pci_legacy_dev virtio_pci \
        virtio_console 9pnet 9pnet_virtio netfs fscache 9p; do
        find "$modules" -name "$module.ko" -exec cp {} "$tree/modules/" \;
    done
    install -m 755 "$here/init" "$tree/init"
    (cd "$tree" && find . | /bin/busybox cpio -o -H newc 2>/dev/null | gzip -1 >"$image")
}

freeLoopbackPort() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Guests may start side by side (tools/build-and-test.sh): one fills the cache, the others wait.
mkdir -p "$cache"
exec {cacheLock}>"$cache/.lock"
flock "$cacheLock"
unpackKernel
makeInitramfs
# udev names the adapters (/dev/serial/by-id) and makes port 1's link from the README's rule.
[ "$hardware" = usb ] && unpackPackage udev "$cache/udev"
flock --unlock "$cacheLock"

results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
# The current folder is shared on its own too: it may lie where the guest has a folder of its own
# (a clone under /tmp, where the guest mounts a tmpfs).
printf '%s\n' "$PWD" >"$results/workdir"
if [ "$hardware" = usb ]; then
    echo "no UART at ttyS0; an emulated FTDI USB serial adapter, whose far end is ttyS1, an emulated 16550A UART" \
        >"$results/hardware"
else
    echo "two emulated 16550A UARTs, ttyS0 and ttyS1, joined as a null modem" >"$results/hardware"
fi
{
    echo "cd $(printf %q "$PWD") || exit 1"
    printf '%q ' "$@"
    echo
} >"$results/command.sh"

# Every character device is a socket or standard input/output: QEMU is never given a host
# device (on the host /dev/ttyS0 is the console). The two ends of a line are the two ends of one
# loopback TCP connection, which carries every byte (over UDP bytes were lost).
port=$(freeLoopbackPort)
line=(-chardev socket,id=near,host=127.0.0.1,port="$port",server=on,wait=off
    -chardev socket,id=far,host=127.0.0.1,port="$port",server=off)
if [ "$hardware" = usb ]; then
    # QEMU's FTDI adapter stops the whole guest while its far end takes nothing: the far end is
    # a UART of the guest, whose driver empties it whether or not anyone reads it. The guest can
    # only ask for the adapter to be unplugged; the relay alone speaks to QEMU's monitor.
    devices=(-device qemu-xhci,id=xhci -device usb-serial,id=adapter,bus=xhci.0,chardev=near
        -device isa-serial,chardev=far,index=1
        -qmp unix:"$results/monitor",server=on,wait=off
        -chardev socket,id=control,path="$results/control",server=on,wait=off
        -device virtserialport,chardev=control,name=host-control)
    python3 "$here/unplug-relay.py" "$results/monitor" "$results/control" &
    relay=$!
    trap 'kill "$relay" 2>/dev/null || true; rm -rf "$results"' EXIT
else
    devices=(-device isa-serial,chardev=near,index=0 -device isa-serial,chardev=far,index=1)
fi
status=0
timeout --kill-after=10 "${GUEST_TIMEOUT:-280}" qemu-system-x86_64 \
    -nodefaults -display none -no-reboot -monitor none -parallel none \
    -m 1024 -smp 1 \
    -kernel "$(echo "$cache"/kernel/boot/vmlinuz-*)" -initrd "$cache/initramfs.cpio.gz" \
    -append "console=hvc0 quiet panic=-1" \
    -device virtio-serial-pci -chardev stdio,id=console,signal=off -device virtconsole,chardev=console \
    -fsdev local,id=hostroot,path=/,security_model=none,readonly=on,multidevs=remap \
    -device virtio-9p-pci,fsdev=hostroot,mount_tag=hostroot \
    -fsdev local,id=workdir,path="$PWD",security_model=none,readonly=on,multidevs=remap \
    -device virtio-9p-pci,fsdev=workdir,mount_tag=workdir \
    -fsdev local,id=results,path="$results",security_model=none \
    -device virtio-9p-pci,fsdev=results,mount_tag=results \
    "${line[@]}" "${devices[@]}" \
    </dev/null || status=$?
if [ ! -f "$results/status" ]; then
    echo "guest: the command did not finish (QEMU ended with status $status)" >&2
    exit 1
fi
exit "$(cat "$results/status")"
