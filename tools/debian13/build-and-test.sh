#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
#
# SPDX-License-Identifier: MIT

# Builds and tests the program on Debian 13 from a Debian 12 machine: in the minimal Debian 13
# system of tools/debian13/root.sh (made with debootstrap if there is none yet), from a copy of the
# work tree in /src (tools/debian13/inside.sh), installs what the Linux build needs, builds the
# release preset, runs its tests, installs the .deb built here on Debian 12 and runs the
# end-to-end test on the installed program.
# Needs root. Where root, mount namespaces or debootstrap are refused, says so and skips (status
# 77, tools/step.sh).
# Usage: tools/debian13/build-and-test.sh (after packaging/check-package.sh build)
set -euo pipefail
cd "$(dirname "$0")/../.."
source tools/step.sh debian13
source tools/debian13/root.sh

debs=(build/package/*.deb)
[ -f "${debs[0]}" ] || { echo "debian13: no .deb in build/package; run packaging/check-package.sh build first" >&2; exit 1; }
refusal=$(debian13Refusal)
[ -z "$refusal" ] || skipStep "$refusal"

makeRoot() {
    local failure
    failure=$(makeDebian13Root) || skipStep "$failure"
}

# The work tree's files (those git does not ignore) over the last run's copy; its build folder is
# kept, so that only what changed is built again.
copySource() {
    local root=$debian13Root
    mkdir -p "$root/src"
    find "$root/src" -mindepth 1 -maxdepth 1 ! -name build -exec rm -rf {} +
    git ls-files -z --cached --others --exclude-standard |
        tar --null --files-from=- --ignore-failed-read --create --file=- |
        tar --extract --file=- -C "$root/src"
    rm -f "$root"/tmp-package/*.deb
    mkdir -p "$root/tmp-package"
    cp "${debs[0]}" "$root/tmp-package/"
}

step makeRoot
step copySource
step runInDebian13Root bash /src/tools/debian13/inside.sh /tmp-package
