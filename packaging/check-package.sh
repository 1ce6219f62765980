#!/usr/bin/env bash
# Builds the Debian package into BUILD_DIR/package, installs it as a user does (apt brings in what
# it depends on), checks what it installed, and runs the end-to-end test on the installed program
# (typing, sending, receiving, ending, on a pseudo-terminal standing at port 1 under a virtual X
# display). The package is removed at the end.
# Needs root or sudo, and the packages that tools/install-packages.sh installs.
# Usage: packaging/check-package.sh BUILD_DIR
set -euo pipefail

[ $# -eq 1 ] || { echo "usage: $0 BUILD_DIR" >&2; exit 2; }
build=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)

fail() {
    echo "check-package: $*" >&2
    exit 1
}

work=$(mktemp -d)
package=
# Also after a failed install, which can leave the package unpacked but not configured.
cleanup() {
    [ -z "$package" ] || "${sudo[@]}" apt-get remove -y "$package" >/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

cmake --build "$build" --target serial-text-exchange tst_endtoend
rm -rf "$build/package"
cpack --config "$build/CPackConfig.cmake" -B "$build/package" >"$work/cpack.log" ||
    { cat "$work/cpack.log" >&2; fail "cpack failed"; }
debs=("$build"/package/*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    fail "cpack made no single .deb: ${debs[*]}"
fi
deb=${debs[0]}
dpkg-deb --info "$deb"
package=$(dpkg-deb --field "$deb" Package)

# --reinstall, so that an installed copy of the same version is replaced by this build.
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" \
    apt-get install -y --reinstall "$deb" >"$work/apt.log" ||
    { cat "$work/apt.log" >&2; fail "apt-get could not install $deb"; }
installed=$(dpkg --listfiles "$package")

fromPackage() {
    grep -qxF "$1" <<<"$installed" || fail "$package does not install $1"
}

entry=/usr/share/applications/$package.desktop
fromPackage "$entry"
report=$(desktop-file-validate "$entry" 2>&1) || true
[ -z "$report" ] || fail "desktop-file-validate $entry: $report"

exec=$(sed -n 's/^Exec=//p' "$entry")
program=$(command -v "${exec%% *}") || fail "Exec=$exec names no program on the PATH"
fromPackage "$program"

icon=$(sed -n 's/^Icon=//p' "$entry")
for size in 16 32; do
    image=/usr/share/icons/hicolor/${size}x${size}/apps/$icon.png
    fromPackage "$image"
    file --brief "$image" | grep -q "^PNG image data, $size x $size," ||
        fail "$image is not a $size-pixel PNG: $(file --brief "$image")"
done

PROGRAM_UNDER_TEST=$program xvfb-run -a -s '-screen 0 1024x768x24' "$build/tests/tst_endtoend" ||
    fail "the installed program failed its end-to-end test"

# What a fresh machine would have: the packages the Depends lines pull in, without Recommends.
closure=$(apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts \
    --no-breaks --no-replaces --no-enhances "$package" | grep -v '^ ' | sed 's/:.*//')
ownerOf() {
    # Debian 12 merges /lib into /usr/lib, but dpkg records each file under one of the two.
    local path
    for path in "$1" "${1#/usr}" "/usr$1"; do
        dpkg --search "$path" 2>/dev/null | head -n 1 | cut -d: -f1 && return
    done
    return 1
}
# The libraries the program links, and those of the platform plugin that shows its window.
objects=("$program" "$(dpkg --listfiles libqt6gui6 | grep '/platforms/libqxcb\.so$')")
for object in "${objects[@]}"; do
    links=$(ldd "$object")
    ! grep -q 'not found' <<<"$links" || fail "$object: $links"
    libraries=$(awk '{for (i = 1; i <= NF; i++) if ($i ~ /^\//) print $i}' <<<"$links")
    for library in "$object" $libraries; do
        owner=$(ownerOf "$library") || fail "no package holds $library"
        grep -qxF "$owner" <<<"$closure" ||
            fail "$object needs $library from $owner, which $package does not depend on"
    done
done

echo "check-package: $package installs, validates and runs"
