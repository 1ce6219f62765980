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
# The captions are set in 新細明體, which Debian does not have; this is its Ming stand-in.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-arphic-uming)

include(CPack)
