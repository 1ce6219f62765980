# SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
#
# SPDX-License-Identifier: MIT

# What a Windows user gets beside serial-text-exchange.exe (installed by ../CMakeLists.txt): the Qt
# plugins it loads, every DLL these and the program import from Qt or the MinGW runtime, and the
# licence texts of all of it. The zip and the installer (cpack.cmake) are made from these rules.

# Qt loads these by name at run time, so no import table names them. No image-format plugin is
# needed: the window icon is PNG, which Qt Gui reads itself.
set(pluginDirectory ${CMAKE_INSTALL_BINDIR})
install(FILES $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin>
    DESTINATION ${pluginDirectory}/platforms)
install(FILES $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin>
    DESTINATION ${pluginDirectory}/styles)

# The DLLs are looked for where the build found them: Qt's bin folder and the cross-compiler's
# library folders (libstdc++, libgcc and winpthread). Whatever is in none of them is Windows' own.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-search-dirs
    OUTPUT_VARIABLE compilerSearchDirectories COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCH "libraries: =([^\n]*)" _ "${compilerSearchDirectories}")
string(REPLACE ":" ";" runtimeDirectories "${CMAKE_MATCH_1}")
install(CODE "
    set(objdump [[${CMAKE_OBJDUMP}]])
    set(strip [[${CMAKE_STRIP}]])
    set(dllDirectories [[$<TARGET_FILE_DIR:Qt6::Core>;${runtimeDirectories}]])
    set(binDirectory [[${CMAKE_INSTALL_BINDIR}]])
    include([[${CMAKE_CURRENT_LIST_DIR}/install-imported-dlls.cmake]])
")

set(licenceDirectory licenses)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${licenceDirectory}
    RENAME serial-text-exchange-LICENSE.txt)
# Qt's own licence folders, less the texts of what is not shipped or not chosen here: the
# commercial licence, the documentation's GFDL, and GPL-2.0 with the Qt exception (Qt's build
# tools). LGPL-3.0 is the licence the program uses Qt under, and needs GPL-3.0 beside it; the
# others cover third-party code built into the DLLs (PCRE2, HarfBuzz, SHA-3 and others).
set(qtLicences ${QT6_INSTALL_PREFIX}/LICENSES)
install(DIRECTORY ${qtLicences}/ DESTINATION ${licenceDirectory}/Qt
    PATTERN LicenseRef-Qt-Commercial.txt EXCLUDE
    PATTERN GFDL-* EXCLUDE
    PATTERN GPL-2.0-only.txt EXCLUDE
    PATTERN Qt-GPL-exception-1.0.txt EXCLUDE)
# libstdc++ and libgcc: GPL-3.0 with the GCC Runtime Library Exception, whose text is in Debian's
# copyright file for them. winpthread and the start-up code linked into the .exe: mingw-w64's
# licences (expat, ZPL-2.1 and others), as listed in Debian's copyright file for mingw-w64.
install(FILES /usr/share/doc/gcc-mingw-w64-x86-64-posix-runtime/copyright
    DESTINATION ${licenceDirectory}/MinGW RENAME gcc-runtime-libraries.txt)
install(FILES /usr/share/common-licenses/GPL-3
    DESTINATION ${licenceDirectory}/MinGW RENAME GPL-3.0.txt)
install(FILES /usr/share/doc/mingw-w64-x86-64-dev/copyright
    DESTINATION ${licenceDirectory}/MinGW RENAME mingw-w64.txt)

include(${CMAKE_CURRENT_LIST_DIR}/cpack.cmake)
