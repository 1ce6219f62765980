# SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
#
# SPDX-License-Identifier: MIT

# Tests of the window as a user sees it; included from tests/CMakeLists.txt.

add_qt_test(tst_layout window)
target_compile_definitions(tst_layout PRIVATE ICON_DIRECTORY="${PROJECT_SOURCE_DIR}/window/icons")

# The same figures must hold when each device-independent pixel is 1.5 screen pixels.
add_test(NAME tst_layout_at_150_percent COMMAND tst_layout)
set_tests_properties(tst_layout_at_150_percent PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_SCALE_FACTOR=1.5")

# The real program on a real X server, reached only through the loopback plug so that it never
# opens the machine's own /dev/ttyS0.
find_program(XVFB_RUN xvfb-run)
if(TARGET loopback-plug AND XVFB_RUN)
    qt_add_executable(tst_screenshot tst_screenshot.cpp)
    target_link_libraries(tst_screenshot PRIVATE Qt6::Widgets Qt6::Test portnamespace)
    target_compile_definitions(tst_screenshot PRIVATE
        LOOPBACK_PLUG="$<TARGET_FILE:loopback-plug>"
        PROGRAM="$<TARGET_FILE:serial-text-exchange>"
        SCREENSHOT="${CMAKE_CURRENT_BINARY_DIR}/form1-screenshot.png"
    )
    add_dependencies(tst_screenshot loopback-plug serial-text-exchange)
    add_test(NAME tst_screenshot
        COMMAND ${XVFB_RUN} -a -s "-screen 0 1024x768x24" $<TARGET_FILE:tst_screenshot>)
    set_tests_properties(tst_screenshot PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=xcb"
        SKIP_REGULAR_EXPRESSION "SKIP   : ScreenshotTest")
    unwind_leaks_fully(tst_screenshot)
elseif(TARGET loopback-plug)
    message(STATUS "xvfb-run not found: tst_screenshot is left out")
endif()

# The receive box draws as the QLineEdit it stands in for, at each scale and density Windows
# offers: fractional pixels move where glyphs and their ink fall.
add_qt_test(tst_displaylineedit window)
foreach(scale_percent 125 150 200)
    math(EXPR scale_whole "${scale_percent} / 100")
    math(EXPR scale_hundredths "${scale_percent} % 100")
    add_test(NAME tst_displaylineedit_at_${scale_percent}_percent COMMAND tst_displaylineedit)
    set_tests_properties(tst_displaylineedit_at_${scale_percent}_percent PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_SCALE_FACTOR=${scale_whole}.${scale_hundredths}")
endforeach()
foreach(dpi 120 144)
    add_test(NAME tst_displaylineedit_at_${dpi}_dpi COMMAND tst_displaylineedit)
    set_tests_properties(tst_displaylineedit_at_${dpi}_dpi PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_FONT_DPI=${dpi}")
endforeach()
# What a screen reader gets of both boxes, also where a pixel is 1.5 screen pixels.
add_qt_test(tst_textboxaccessible window)
add_test(NAME tst_textboxaccessible_at_150_percent COMMAND tst_textboxaccessible)
set_tests_properties(tst_textboxaccessible_at_150_percent PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_SCALE_FACTOR=1.5")
# What Qt tells a screen reader of the receive box, where it tells one anything: on an X display,
# with an AT-SPI bus.
if(XVFB_RUN)
    add_test(NAME tst_displaylineedit_on_an_accessibility_bus
        COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/on-accessibility-bus.sh
            ${XVFB_RUN} -a -s "-screen 0 1024x768x24"
            $<TARGET_FILE:tst_displaylineedit> tellsAScreenReaderOfEachNewText)
    set_tests_properties(tst_displaylineedit_on_an_accessibility_bus PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=xcb"
        SKIP_RETURN_CODE 77
        SKIP_REGULAR_EXPRESSION "SKIP   : DisplayLineEditTest")
    unwind_leaks_fully(tst_displaylineedit_on_an_accessibility_bus)
endif()
# The real program read by a screen reader's library (Debian's python3-pyatspi, for Debian's own
# Python), the test playing the device on a pseudo-terminal at port 1.
find_program(SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(TARGET portnamespace AND XVFB_RUN AND SYSTEM_PYTHON)
    add_executable(at-port-one atportone.cpp)
    target_link_libraries(at-port-one PRIVATE portnamespace)
    add_dependencies(at-port-one serial-text-exchange)
    add_test(NAME tst_screenreader
        COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/on-accessibility-bus.sh
            ${XVFB_RUN} -a -s "-screen 0 1024x768x24"
            ${SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/tst_screenreader.py
            $<TARGET_FILE:at-port-one> $<TARGET_FILE:serial-text-exchange>)
    set_tests_properties(tst_screenreader PROPERTIES SKIP_RETURN_CODE 77)
    unwind_leaks_fully(tst_screenreader)
endif()
