# SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
#
# SPDX-License-Identifier: MIT

# The tests of the Windows build. They run under Wine through CMAKE_CROSSCOMPILING_EMULATOR
# (tools/windows/run-under-wine.sh), one at a time, because each run has its own wineserver.

# The MinGW runtime DLLs the programs import, where Wine finds them (tools/windows/
# wine-on-pty-port.sh): the tests run in the Debian 13 system, which has no cross-compiler.
foreach(runtimeDll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtimeDll}
        OUTPUT_VARIABLE runtimeDllPath OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    file(COPY ${runtimeDllPath} DESTINATION ${CMAKE_BINARY_DIR}/mingw-runtime)
endforeach()
function(add_windows_test name)
    cmake_parse_arguments(PARSE_ARGV 1 test "" "" "LIBRARIES;ARGUMENTS")
    qt_add_executable(${name} ${name}.cpp)
    target_link_libraries(${name} PRIVATE Qt6::Test ${test_LIBRARIES})
    add_test(NAME ${name} COMMAND ${name} ${test_ARGUMENTS})
endfunction()

add_windows_test(tst_textcodec LIBRARIES serial)
target_sources(tst_textcodec PRIVATE codepage950table.cpp codepage950table.h)
qt_add_resources(tst_textcodec codepage950 PREFIX / FILES codepage950.txt)
add_windows_test(tst_receivebuffer LIBRARIES serial)

# The port-layer and window tests play the device on a COM port pair that the runner stands up
# (tests/pseudoterminal.h); two pairs are the most a test holds at once.
qt_add_library(testsupport STATIC
    pacedreader.cpp pacedreader.h pseudoterminal.h pseudoterminal_windows.cpp)
target_include_directories(testsupport PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(testsupport PUBLIC Qt6::Core)

add_windows_test(tst_serialcontrol LIBRARIES serial testsupport)
# No QT_ variable reaches a program under Wine, so the platform is chosen on the command line.
add_windows_test(tst_form1 LIBRARIES window testsupport ARGUMENTS -platform minimal)
set_tests_properties(tst_serialcontrol tst_form1 PROPERTIES ENVIRONMENT TEST_PORT_PAIR_COUNT=2)

# The UI Automation client that reads the program as a screen reader on Windows would
# (tools/windows/uia-check.sh starts the two together): no Qt, and none of CTest's tests.
add_executable(uia-check uiacheck.cpp)
set_target_properties(uia-check PROPERTIES AUTOMOC OFF)
target_link_libraries(uia-check PRIVATE ole32 oleaut32)
# It finds no MinGW runtime beside it.
target_link_options(uia-check PRIVATE -static)
