# SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
#
# SPDX-License-Identifier: MIT

# What Debian asks of every package beside the program: the copyright file, the changelog and the
# manual pages, compressed as lintian expects (gzip -9, without a name or time stamp, so that two
# builds give the same bytes); and the example udev rule that makes a USB adapter port 1, never
# active where it is installed. Included from packaging/CMakeLists.txt.

find_program(GZIP gzip REQUIRED)
set(compressedDocuments)

# Compresses SOURCE into the build folder as NAME.gz and installs it into DESTINATION.
function(install_compressed source name destination)
    set(copy ${CMAKE_CURRENT_BINARY_DIR}/documents/${destination}/${name})
    add_custom_command(OUTPUT ${copy}.gz
        COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
        COMMAND ${GZIP} -9nf ${copy}
        DEPENDS ${source}
        VERBATIM)
    install(FILES ${copy}.gz DESTINATION ${destination})
    set(compressedDocuments ${compressedDocuments} ${copy}.gz PARENT_SCOPE)
endfunction()

install(FILES copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/99-serial-text-exchange.rules
    DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install_compressed(${PROJECT_SOURCE_DIR}/CHANGELOG changelog ${CMAKE_INSTALL_DOCDIR})
install_compressed(${PROJECT_SOURCE_DIR}/docs/serial-text-exchange.1 serial-text-exchange.1
    ${CMAKE_INSTALL_MANDIR}/man1)
install_compressed(${PROJECT_SOURCE_DIR}/docs/serial-text-exchange.zh_TW.1 serial-text-exchange.1
    ${CMAKE_INSTALL_MANDIR}/zh_TW/man1)

add_custom_target(documents ALL DEPENDS ${compressedDocuments})
