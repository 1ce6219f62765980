#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
#
# SPDX-License-Identifier: MIT

# Builds the Debian package into BUILD_DIR/package and checks it as a distribution would: lintian
# (no error, no warning), the desktop entry, the AppStream metadata, the icons, the manual pages,
# the copyright file and the changelog; then runs the end-to-end test on the packaged program
# (typing, sending, receiving, ending, on a pseudo-terminal standing at port 1 under a virtual X
# display) and checks that the package depends on every library the program loads.
#
# On a developer's machine the package is only unpacked (dpkg-deb -x) into a temporary folder and
# the program is run from there: nothing is installed. With --install, or in CI (CI=true), it is
# installed with apt-get as a user would install it (which needs root or sudo) and removed again
# at the end.
# Needs the packages that tools/install-packages.sh installs.
# Usage: packaging/check-package.sh [--install] BUILD_DIR
set -euo pipefail

install=false
[ "${CI:-}" = true ] && install=true
if [ "${1:-}" = --install ]; then
    install=true
    shift
fi
[ $# -eq 1 ] || { echo "usage: $0 [--install] BUILD_DIR" >&2; exit 2; }
build=$(realpath "$1")
cd "$(dirname "$0")/.."
source tools/debian13/root.sh

fail() {
    echo "check-package: $*" >&2
    exit 1
}

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
work=$(mktemp -d)
package=
# Also after a failed install, which can leave the package unpacked but not configured.
cleanup() {
    [ -z "$package" ] || "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=900 remove -y "$package" >/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

cmake --build "$build" --target serial-text-exchange icons documents tst_endtoend
rm -rf "$build/package"
cpack --config "$build/CPackConfig.cmake" -B "$build/package" >"$work/cpack.log" ||
    { cat "$work/cpack.log" >&2; fail "cpack failed"; }
debs=("$build"/package/*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    fail "cpack made no single .deb: ${debs[*]}"
fi
deb=${debs[0]}
dpkg-deb --info "$deb"
name=$(dpkg-deb --field "$deb" Package)
version=$(dpkg-deb --field "$deb" Version)

# Informational tags are shown with the reasons the package's override file gives for them.
lintian --display-info --show-overrides --fail-on error,warning "$deb" ||
    fail "lintian reports errors or warnings on $deb"

if $install; then
    echo "check-package: installing $deb with apt-get"
    # --reinstall, so that an installed copy of the same version is replaced by this build.
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" \
        apt-get -o DPkg::Lock::Timeout=900 install -y --reinstall "$deb" >"$work/apt.log" ||
        { cat "$work/apt.log" >&2; fail "apt-get could not install $deb"; }
    package=$name
    root=
    contents=$(dpkg --listfiles "$name")
else
    echo "check-package: unpacking $deb into a temporary folder (nothing is installed)"
    root=$work/root
    dpkg-deb -x "$deb" "$root"
    contents=$(cd "$root" && find . ! -type d | sed 's/^\.//')
fi

fromPackage() {
    grep -qxF "$1" <<<"$contents" || fail "$name does not install $1"
}

metainfos=$(grep '^/usr/share/metainfo/.*\.metainfo\.xml$' <<<"$contents") ||
    fail "$name installs no AppStream metadata"
[ "$(wc -l <<<"$metainfos")" -eq 1 ] || fail "more than one metainfo file: $metainfos"
metainfo=$root$metainfos
# Warnings fail the validation as errors do; informational hints are shown and pass.
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate: $metainfo"
id=$(sed -n 's:^ *<id>\(.*\)</id>$:\1:p' "$metainfo")

entry=/usr/share/applications/$id.desktop
fromPackage "$entry"
grep -qF "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
    fail "$metainfo does not launch $id.desktop"
report=$(desktop-file-validate "$root$entry" 2>&1) || true
[ -z "$report" ] || fail "desktop-file-validate $entry: $report"

exec=$(sed -n 's/^Exec=//p' "$root$entry")
program=/usr/bin/${exec%% *}
fromPackage "$program"

icon=$(sed -n 's/^Icon=//p' "$root$entry")
for size in 16 32 48 64 128 256 512; do
    image=/usr/share/icons/hicolor/${size}x${size}/apps/$icon.png
    fromPackage "$image"
    file --brief "$root$image" | grep -q "^PNG image data, $size x $size," ||
        fail "$image is not a $size-pixel PNG: $(file --brief "$root$image")"
done
fromPackage "/usr/share/icons/hicolor/scalable/apps/$icon.svg"

doc=/usr/share/doc/$name
fromPackage "$doc/copyright"
head -n 1 "$root$doc/copyright" |
    grep -qxF 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "$doc/copyright is not in the machine-readable format"
fromPackage "$doc/changelog.gz"
gunzip -c "$root$doc/changelog.gz" >"$work/changelog"
changelogVersion=$(dpkg-parsechangelog -l "$work/changelog" -S Version)
[ "$changelogVersion" = "$version" ] ||
    fail "the changelog's latest entry is $changelogVersion, the package is $version"

# The rule that makes a USB adapter port 1 is an example: udev must find nothing to apply in it.
rule=$doc/examples/99-serial-text-exchange.rules
fromPackage "$rule"
if grep -qv '^\(#.*\)\?$' "$root$rule"; then
    fail "$rule holds a line that is not a comment"
fi

# Each page as a reader sees it in an 80-column terminal: no complaint from groff, nothing wider.
for page in /usr/share/man/man1/$name.1.gz /usr/share/man/zh_TW/man1/$name.1.gz; do
    fromPackage "$page"
    LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$root$page" 2>"$work/man.log" |
        col -bx >"$work/page.txt"
    [ ! -s "$work/man.log" ] || fail "man -l $page: $(cat "$work/man.log")"
    grep -q "^ *$name - " "$work/page.txt" || fail "man -l $page shows no page"
    width=$(LC_ALL=C.UTF-8 wc -L <"$work/page.txt")
    [ "$width" -le 80 ] || fail "man -l $page is $width columns wide"
done

PROGRAM_UNDER_TEST=$root$program xvfb-run -a -s '-screen 0 1024x768x24' "$build/tests/tst_endtoend" ||
    fail "the packaged program failed its end-to-end test"

# What a fresh machine would have: the packages the Depends line pulls in, without Recommends.
depends=$(dpkg-deb --field "$deb" Depends | tr ',|' '\n\n' | sed 's/(.*)//; s/:.*//; s/ //g')
closure=$(apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts \
    --no-breaks --no-replaces --no-enhances $depends | grep -v '^ ' | sed 's/:.*//')
ownerOf() {
    # Debian 12 merges /lib into /usr/lib, but dpkg records each file under one of the two.
    # Debian 13 lists the merged-/usr diversions first ("diversion by libc6 from: ..."), which
    # name no owner.
    local path owner
    for path in "$1" "${1#/usr}" "/usr$1"; do
        owner=$(dpkg --search "$path" 2>/dev/null | grep -v '^diversion by ' | head -n 1 | cut -d: -f1)
        [ -z "$owner" ] || { echo "$owner"; return; }
    done
    return 1
}
# The libraries the program links, and those of the platform plugin that shows its window.
objects=("$root$program" "$(dpkg --listfiles libqt6gui6 | grep '/platforms/libqxcb\.so$')")
for object in "${objects[@]}"; do
    links=$(ldd "$object")
    ! grep -q 'not found' <<<"$links" || fail "$object: $links"
    libraries=$(awk '{for (i = 1; i <= NF; i++) if ($i ~ /^\//) print $i}' <<<"$links")
    # The plugin's own package counts too; the program's is the one under test.
    [ "$object" = "$root$program" ] || libraries="$object $libraries"
    for library in $libraries; do
        owner=$(ownerOf "$library") || fail "no package holds $library"
        grep -qxF "$owner" <<<"$closure" ||
            fail "$object needs $library from $owner, which $name does not depend on"
    done
done

# Installed without recommended packages in a minimal Debian 13 system (made afresh with
# debootstrap, as tools/debian13/root.sh makes its own), the package brings a face for every
# character the program's own texts use: its captions and messages, from the window's form and the
# string literals of its sources.
fontsInAMinimalSystem() {
    local refusal minimal=$work/minimal mirror
    refusal=$(debian13Refusal)
    if [ -n "$refusal" ]; then
        echo "check-package: the fonts in a minimal system are not checked: $refusal" >&2
        return
    fi
    mirror=$(debianMirror) || true
    if [ -z "$mirror" ] ||
        ! debootstrap --variant=minbase trixie "$minimal" "$mirror" >"$work/debootstrap.log" 2>&1; then
        tail -n 5 "$work/debootstrap.log" >&2 || true
        echo "check-package: the fonts in a minimal system are not checked: debootstrap could not make one" >&2
        return
    fi
    mkdir "$minimal/tmp-package"
    cp "$deb" "$minimal/tmp-package/"
    grep -ohP '<string>[^<]*</string>|QStringLiteral\("[^"]*"\)' window/form1.ui \
        window/*.cpp serial/*.cpp app/*.cpp | grep -oP '[^\x00-\x7F]' | sort -u | tr -d '\n' \
        >"$minimal/tmp-package/characters"
    debian13Root=$minimal runInDebian13Root bash "$PWD/packaging/check-fonts.sh" \
        "/tmp-package/$(basename "$deb")" /tmp-package/characters ||
        fail "installed without recommended packages, $name shows some of its characters as boxes"
}
fontsInAMinimalSystem

echo "check-package: $name $version passes lintian, validates and runs"
