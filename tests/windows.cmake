# The tests of the Windows build. They run under Wine through CMAKE_CROSSCOMPILING_EMULATOR
# (tools/windows/run-under-wine.sh), one at a time, because each run has its own wineserver.
function(add_windows_test name)
    qt_add_executable(${name} ${name}.cpp)
    target_link_libraries(${name} PRIVATE Qt6::Test ${ARGN})
    add_test(NAME ${name} COMMAND ${name})
endfunction()

add_windows_test(tst_textcodec serial)
