# SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
#
# SPDX-License-Identifier: MIT

# The packages for Windows users, both from the install rules in install.cmake: a zip to unpack
# anywhere, and an installer (NSIS) for all users of the machine, with a Start-menu shortcut and an
# entry in Settings > Apps to remove it. `cpack` in the build folder, after the build.
set(CPACK_GENERATOR ZIP NSIS)
set(CPACK_PACKAGE_NAME serial-text-exchange)
set(CPACK_PACKAGE_VENDOR "The serial-text-exchange developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "send and receive text on serial port COM1")
set(CPACK_SYSTEM_NAME win64)
set(CPACK_STRIP_FILES ON)
# Values reach the installer script as written here, quotes and backslashes included.
set(CPACK_VERBATIM_VARIABLES ON)

set(displayName 序列埠文字收發)
# The folder keeps an ASCII name and no version, so that a newer installer replaces the older.
set(CPACK_PACKAGE_INSTALL_DIRECTORY serial-text-exchange)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY serial-text-exchange)
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_PACKAGE_NAME ${displayName})
set(CPACK_NSIS_DISPLAY_NAME ${displayName})
# The Start-menu shortcut, to bin/serial-text-exchange.exe.
set(CPACK_PACKAGE_EXECUTABLES serial-text-exchange ${displayName})
set(CPACK_NSIS_INSTALLED_ICON_NAME ${CMAKE_INSTALL_BINDIR}\\serial-text-exchange.exe)
set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/window/icons/serial-text-exchange.ico)
set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/window/icons/serial-text-exchange.ico)
set(CPACK_NSIS_MANIFEST_DPI_AWARE ON)
# The licences are installed with the program; MIT asks for no consent, so no page asks for it.
set(CPACK_NSIS_IGNORE_LICENSE_PAGE ON)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
# A Unicode installer, or the Chinese names would pass through the system's ANSI code page; and a
# 64-bit one, as the program is: it then runs where the program runs (also under a Wine without
# 32-bit support, as Debian's wine64), and writes the registry's 64-bit view.
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
# makensis would keep each file's time, which is the build's or the checkout's, and so differs
# from one build to the next (CPack's own NSIS.InstallOptions.ini is written at packing time).
# Without them the installed files take the time they are installed at.
string(APPEND CPACK_NSIS_DEFINES "
SetDateSave off")
# CPack's uninstaller removes the program's registry key but leaves its parent, named for the
# vendor, behind empty.
string(APPEND CPACK_NSIS_DEFINES "
Function un.onUninstSuccess
    DeleteRegKey /ifempty SHCTX \"Software\\${CPACK_PACKAGE_VENDOR}\"
FunctionEnd")

include(CPack)
