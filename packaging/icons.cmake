# SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
#
# SPDX-License-Identifier: MIT

# The program's icon in the hicolor theme, where desktop menus look it up by name: the hand-drawn
# 16 and 32 pixel pictures as they are, the scalable drawing, and the larger sizes rendered from it.
# Included from packaging/CMakeLists.txt.

set(iconDirectory ${PROJECT_SOURCE_DIR}/window/icons)
set(iconThemeDirectory ${CMAKE_INSTALL_DATADIR}/icons/hicolor)

foreach(size 16 32)
    install(FILES ${iconDirectory}/serial-text-exchange-${size}.png
        DESTINATION ${iconThemeDirectory}/${size}x${size}/apps
        RENAME serial-text-exchange.png)
endforeach()

install(FILES ${iconDirectory}/serial-text-exchange.svg DESTINATION ${iconThemeDirectory}/scalable/apps)

find_program(RSVG_CONVERT rsvg-convert REQUIRED)
set(renderedIcons)
foreach(size 48 64 128 256 512)
    set(rendered ${CMAKE_CURRENT_BINARY_DIR}/icons/serial-text-exchange-${size}.png)
    add_custom_command(OUTPUT ${rendered}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/icons
        COMMAND ${RSVG_CONVERT} --width=${size} --height=${size}
                --output=${rendered} ${iconDirectory}/serial-text-exchange.svg
        DEPENDS ${iconDirectory}/serial-text-exchange.svg
        COMMENT "Rendering the ${size}-pixel icon"
        VERBATIM)
    list(APPEND renderedIcons ${rendered})
    install(FILES ${rendered} DESTINATION ${iconThemeDirectory}/${size}x${size}/apps
        RENAME serial-text-exchange.png)
endforeach()
add_custom_target(icons ALL DEPENDS ${renderedIcons})
