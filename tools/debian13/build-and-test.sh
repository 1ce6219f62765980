#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
#
# SPDX-License-Identifier: MIT

# Builds and tests the program on Debian 13 from a Debian 12 machine: makes a minimal Debian 13
# system with debootstrap in build-debian13/root (kept for the next run in this tree), and inside
# it (tools/debian13/inside.sh) installs what the Linux build needs, builds the release preset,
# runs its tests, installs the .deb built here on Debian 12 and runs the end-to-end test on the
# installed program.
#
# All of it runs in a private mount namespace that gives the Debian 13 system its own /dev (a
# tmpfs with a few device nodes and a new pseudo-terminal instance), /proc and /tmp; the host's
# /dev is never bound in. /dev/ttyS0 there is a harmless stand-in that the tests bind a
# pseudo-terminal over, as they do everywhere.
# Needs root. Where root, mount namespaces or debootstrap are refused, says so and skips.
# Usage: tools/debian13/build-and-test.sh (after packaging/check-package.sh build)
set -euo pipefail
cd "$(dirname "$0")/../.."

skip() {
    echo "Debian 13 pass skipped: $*" >&2
    exit 0
}

debs=(build/package/*.deb)
[ -f "${debs[0]}" ] || { echo "debian13: no .deb in build/package; run packaging/check-package.sh build first" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || skip "debootstrap, chroot and the mounts need root"
command -v debootstrap >/dev/null || skip "debootstrap is not installed"
unshare --mount true 2>/dev/null || skip "mount namespaces are not permitted here"

root=$PWD/build-debian13/root

step() {
    local started=$SECONDS
    "$@"
    echo "debian13: '$*' took $((SECONDS - started)) s" >&2
}

# The Debian mirror this machine's own apt uses.
debianMirror() {
    {
        sed -n 's/^URIs: *\([^ ]*\).*/\1/p' /etc/apt/sources.list.d/*.sources 2>/dev/null
        sed -n 's/^deb \(\[[^]]*\] \)\?\([^ ]*\) .*/\2/p' /etc/apt/sources.list 2>/dev/null
    } | grep -v security | grep '/debian/\?$' | head -n 1
}

makeRoot() {
    [ ! -f "$root/.debootstrapped" ] || return 0
    local mirror
    mirror=$(debianMirror) || true
    [ -n "$mirror" ] || skip "no Debian mirror found in this machine's apt sources"
    rm -rf "$root.new"
    mkdir -p "$(dirname "$root")"
    if ! debootstrap --variant=minbase trixie "$root.new" "$mirror" >build-debian13/debootstrap.log 2>&1; then
        tail -n 5 build-debian13/debootstrap.log >&2
        rm -rf "$root.new"
        skip "debootstrap could not make a Debian 13 system (log: build-debian13/debootstrap.log)"
    fi
    rm -rf "$root"
    mv "$root.new" "$root"
    touch "$root/.debootstrapped"
}

# The work tree's files (those git does not ignore) over the last run's copy; its build folder is
# kept, so that only what changed is built again.
copySource() {
    mkdir -p "$root/src"
    find "$root/src" -mindepth 1 -maxdepth 1 ! -name build -exec rm -rf {} +
    git ls-files -z --cached --others --exclude-standard |
        tar --null --files-from=- --ignore-failed-read --create --file=- |
        tar --extract --file=- -C "$root/src"
    rm -f "$root"/tmp-package/*.deb
    mkdir -p "$root/tmp-package"
    cp "${debs[0]}" "$root/tmp-package/"
}

# Runs inside a new mount namespace: everything mounted here disappears with it.
enterAndRun() {
    mount --bind "$root" "$root" # a mount point, so that the tests can make mounts private
    mount -t proc proc "$root/proc"
    mount -t tmpfs -o mode=0755,nosuid dev "$root/dev"
    mknod -m 0666 "$root/dev/null" c 1 3
    mknod -m 0666 "$root/dev/zero" c 1 5
    mknod -m 0666 "$root/dev/full" c 1 7
    mknod -m 0666 "$root/dev/random" c 1 8
    mknod -m 0666 "$root/dev/urandom" c 1 9
    mknod -m 0666 "$root/dev/tty" c 5 0
    # Port 1's stand-in: another /dev/full, never the host's serial port or console.
    mknod -m 0660 "$root/dev/ttyS0" c 1 7
    mkdir "$root/dev/pts" "$root/dev/shm"
    mount -t devpts -o newinstance,ptmxmode=0666,mode=0620 devpts "$root/dev/pts"
    ln -s pts/ptmx "$root/dev/ptmx"
    mount -t tmpfs -o mode=1777 shm "$root/dev/shm"
    mount -t tmpfs -o mode=1777 tmp "$root/tmp"
    mkdir -p "$root/run/lock"
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    exec chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
        LANG=C.UTF-8 bash /src/tools/debian13/inside.sh /tmp-package
}

step makeRoot
step copySource
export root
export -f enterAndRun
step unshare --mount --propagation private bash -c 'set -euo pipefail; enterAndRun'
