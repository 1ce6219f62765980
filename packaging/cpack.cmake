# SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
#
# SPDX-License-Identifier: MIT

# The Debian package: `cpack -G DEB` in the build folder, after the build.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME serial-text-exchange)
set(CPACK_PACKAGE_CONTACT "Seed 1e8d2864 maintainers <maintainers@users.noreply.c-seed-1e8d2864.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "send and receive text on serial port 1")
set(CPACK_PACKAGE_DESCRIPTION [[
A small window with Traditional Chinese captions. It sends the typed text,
prefixed with &h, to serial port 1 (/dev/ttyS0) at 9600 bit/s, 8 data bits,
no parity, 1 stop bit, and shows the text that has arrived there.]])
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# dpkg-shlibdeps names the packages of the libraries the program links.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Every caption is Chinese, and with no face that has the glyphs each shows as an empty box: a
# font is a dependency, not a recommendation, which machines that take none (containers,
# APT::Install-Recommends "false") go without. AR PL UMing is the Ming face that stands in for
# 新細明體, which Debian does not have; Noto CJK, where it is installed already, has the glyphs too.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-arphic-uming | fonts-noto-cjk")

include(CPack)
