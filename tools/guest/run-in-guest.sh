#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
#
# SPDX-License-Identifier: MIT

# Runs one command in a virtual machine whose ttyS0 and ttyS1 are two emulated 16550A UARTs
# joined as a null modem, so that tests meet the kernel's own serial driver rather than a
# pseudo-terminal. The guest boots Debian's kernel, unpacked (never installed) into a cache under
# the build folder, from a busybox initramfs, and sees the host's root read-only; the command runs
# in the current folder and its output and status are this script's. Where QEMU cannot run, it
# says why and exits 77, skipped (tools/step.sh).
#
# usage: tools/guest/run-in-guest.sh COMMAND [ARGUMENT...]
#   GUEST_CACHE  where the kernel and the initramfs are kept (build/guest)
#   GUEST_TIMEOUT  seconds before the guest is stopped (280)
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

unpackKernel() {
    [ -f "$cache/kernel/.unpacked" ] && return 0
    local package
    package=$(kernelPackage)
    [ -n "$package" ] || skipStep "apt knows no linux-image-amd64 package"
    rm -rf "$cache/kernel" "$cache/download"
    mkdir -p "$cache/download"
    (cd "$cache/download" && apt-get download -q "$package" >/dev/null 2>&1) ||
        skipStep "cannot download $package"
    dpkg-deb -x "$cache"/download/*.deb "$cache/kernel"
    rm -rf "$cache/download"
    touch "$cache/kernel/.unpacked"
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
flock --unlock "$cacheLock"

results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
# The current folder is shared on its own too: it may lie where the guest has a folder of its own
# (a clone under /tmp, where the guest mounts a tmpfs).
printf '%s\n' "$PWD" >"$results/workdir"
{
    echo "cd $(printf %q "$PWD") || exit 1"
    printf '%q ' "$@"
    echo
} >"$results/command.sh"

# Every character device is a socket or standard input/output: QEMU is never given a host
# device (on the host /dev/ttyS0 is the console). The two UARTs are the two ends of one loopback
# TCP connection, which carries every byte (over UDP bytes were lost).
port=$(freeLoopbackPort)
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
    -chardev socket,id=uart0,host=127.0.0.1,port="$port",server=on,wait=off \
    -chardev socket,id=uart1,host=127.0.0.1,port="$port",server=off \
    -device isa-serial,chardev=uart0,index=0 -device isa-serial,chardev=uart1,index=1 \
    </dev/null || status=$?
if [ ! -f "$results/status" ]; then
    echo "guest: the command did not finish (QEMU ended with status $status)" >&2
    exit 1
fi
exit "$(cat "$results/status")"
