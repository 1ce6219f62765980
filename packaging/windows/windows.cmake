# Windows: the program with everything it loads beside it, and the licence texts, packed by CPack as
# a zip and as an NSIS installer.

# The version resource that Explorer's properties and the installer's lists show.
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.rc.in ${CMAKE_CURRENT_BINARY_DIR}/version.rc @ONLY)
target_sources(serial-text-exchange PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/version.rc)

# Qt finds plugins in these folders beside the executable.
install(FILES $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin>
    DESTINATION ${CMAKE_INSTALL_BINDIR}/platforms)
install(FILES $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin>
    DESTINATION ${CMAKE_INSTALL_BINDIR}/styles)

# The DLLs come from where the compiler and Qt keep them; Windows' own DLLs are found in none of
# these folders and so stay out.
set(runtimeFolders)
foreach(runtimeDll libstdc++-6.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtimeDll}
        OUTPUT_VARIABLE runtimePath OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    get_filename_component(runtimeFolder ${runtimePath} DIRECTORY)
    list(APPEND runtimeFolders ${runtimeFolder})
endforeach()
find_program(mingwObjdump NAMES x86_64-w64-mingw32-objdump REQUIRED)
install(CODE "
    set(importers [[$<TARGET_FILE:serial-text-exchange>]]
        [[$<TARGET_FILE:Qt6::QWindowsIntegrationPlugin>]]
        [[$<TARGET_FILE:Qt6::QWindowsVistaStylePlugin>]])
    set(searchFolders [[$<TARGET_FILE_DIR:Qt6::Core>]] ${runtimeFolders})
    set(objdump [[${mingwObjdump}]])
    set(destination \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    include([[${CMAKE_CURRENT_LIST_DIR}/importeddlls.cmake]])
")

# Qt's licence texts are in its prefix, beside bin\ with the DLLs.
get_target_property(qtCoreDll Qt6::Core IMPORTED_LOCATION_RELEASE)
get_filename_component(qtLicences ${qtCoreDll}/../../LICENSES ABSOLUTE)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION licenses RENAME serial-text-exchange.txt)
install(FILES ${qtLicences}/qtbase/LGPL-3.0-only.txt DESTINATION licenses RENAME Qt-LGPL-3.0.txt)
# LGPL-3.0 is a set of permissions on top of GPL-3.0 and refers to its text.
install(FILES ${qtLicences}/qtbase/GPL-3.0-only.txt DESTINATION licenses RENAME Qt-GPL-3.0.txt)
# libstdc++ and libgcc: GPL-3.0 with the GCC Runtime Library Exception; winpthreads: MIT and ZPL.
install(FILES /usr/share/doc/gcc-mingw-w64-base/copyright
    DESTINATION licenses RENAME MinGW-GCC-runtime.txt)
install(FILES /usr/share/doc/mingw-w64-common/copyright
    DESTINATION licenses RENAME MinGW-w64-runtime.txt)

include(${CMAKE_CURRENT_LIST_DIR}/cpack.cmake)
