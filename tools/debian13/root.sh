# SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
#
# SPDX-License-Identifier: MIT

# The Debian 13 system in build-debian13/root, made with debootstrap and kept for the next run in
# this tree, and the way into it. Sourced (bash) by tools/debian13/build-and-test.sh and
# tools/windows/build-and-test.sh, from the top of the work tree:
#   debian13Refusal          prints why the system cannot be made or entered here; nothing if it can
#   makeDebian13Root         makes it if there is none yet; prints why and fails if it cannot
#   runInDebian13Root CMD... runs CMD (and its arguments) there, as root, with a clean environment
#
# Everything in it runs in a private mount namespace that gives the Debian 13 system its own /dev
# (a tmpfs with a few device nodes and a new pseudo-terminal instance), /proc, /tmp and /run/lock;
# the host's /dev is never bound in. /dev/ttyS0 there is a harmless stand-in (another /dev/full),
# which the tests and Wine's launcher bind a pseudo-terminal over, and no other serial device
# exists, so Wine maps no COM port to a device of the host. The work tree is bound at its own path,
# so that the paths a build folder holds are the same inside.

debian13Root=$PWD/build-debian13/root

debian13Refusal() {
    if [ "$(id -u)" -ne 0 ]; then
        echo "debootstrap, chroot and the mounts need root"
    elif ! command -v debootstrap >/dev/null; then
        echo "debootstrap is not installed"
    elif ! unshare --mount true 2>/dev/null; then
        echo "mount namespaces are not permitted here"
    fi
}

# The Debian mirror this machine's own apt uses.
debianMirror() {
    {
        sed -n 's/^URIs: *\([^ ]*\).*/\1/p' /etc/apt/sources.list.d/*.sources 2>/dev/null
        sed -n 's/^deb \(\[[^]]*\] \)\?\([^ ]*\) .*/\2/p' /etc/apt/sources.list 2>/dev/null
    } | grep -v security | grep '/debian/\?$' | head -n 1
}

makeDebian13Root() {
    [ ! -f "$debian13Root/.debootstrapped" ] || return 0
    local mirror log=build-debian13/debootstrap.log
    mirror=$(debianMirror) || true
    if [ -z "$mirror" ]; then
        echo "no Debian mirror found in this machine's apt sources"
        return 1
    fi
    rm -rf "$debian13Root.new"
    mkdir -p "$(dirname "$debian13Root")"
    if ! debootstrap --variant=minbase trixie "$debian13Root.new" "$mirror" >"$log" 2>&1; then
        tail -n 5 "$log" >&2
        rm -rf "$debian13Root.new"
        echo "debootstrap could not make a Debian 13 system (log: $log)"
        return 1
    fi
    rm -rf "$debian13Root"
    mv "$debian13Root.new" "$debian13Root"
    touch "$debian13Root/.debootstrapped"
}

# Runs inside the new mount namespace: everything mounted here disappears with it.
enterDebian13Root() {
    local root=$1 tree=$2
    shift 2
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
    mkdir -p "$root/run/lock" "$root$tree"
    mount --bind "$tree" "$root$tree"
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    exec chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
        LANG=C.UTF-8 ${CI:+CI=$CI} "$@"
}

runInDebian13Root() {
    unshare --mount --propagation private \
        bash -c "set -euo pipefail; $(declare -f enterDebian13Root); enterDebian13Root \"\$@\"" \
        enterDebian13Root "$debian13Root" "$PWD" "$@"
}
