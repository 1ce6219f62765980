# SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
#
# SPDX-License-Identifier: MIT

# Run at install time (install(CODE) in install.cmake). Walks the import tables of the installed
# program and plugins, and of each DLL it installs in turn, and installs every imported DLL found
# in dllDirectories beside the program. DLLs found in none of them come with Windows and are left
# out. Expects: objdump and strip (the mingw-w64 ones), dllDirectories, binDirectory (relative to
# the prefix).

cmake_policy(VERSION 3.25)

set(binPath ${CMAKE_INSTALL_PREFIX}/${binDirectory})
set(installedBin $ENV{DESTDIR}${binPath})

# Windows matches DLL names without regard to case; the folders are searched the same way.
foreach(directory IN LISTS dllDirectories)
    file(GLOB candidates ${directory}/*.dll)
    foreach(candidate IN LISTS candidates)
        get_filename_component(name ${candidate} NAME)
        string(TOLOWER ${name} key)
        if(NOT DEFINED "dllPath_${key}")
            set("dllPath_${key}" ${candidate})
        endif()
    endforeach()
endforeach()

file(GLOB_RECURSE pending ${installedBin}/*.exe ${installedBin}/*.dll)
set(seen "")
set(leftToWindows "")
while(pending)
    list(POP_FRONT pending binary)
    execute_process(COMMAND ${objdump} -p ${binary}
        OUTPUT_VARIABLE headers COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${headers}")
    foreach(import IN LISTS imports)
        string(REGEX REPLACE "^DLL Name: " "" name "${import}")
        string(STRIP "${name}" name)
        string(TOLOWER "${name}" key)
        if(key IN_LIST seen)
            continue()
        endif()
        list(APPEND seen ${key})
        if(DEFINED "dllPath_${key}")
            file(INSTALL ${dllPath_${key}} DESTINATION ${binPath} TYPE SHARED_LIBRARY)
            get_filename_component(installedName ${dllPath_${key}} NAME)
            # Debian's MinGW runtime DLLs keep their symbols: libstdc++ is 23 MiB with, 2 without.
            if(CMAKE_INSTALL_DO_STRIP)
                execute_process(COMMAND ${strip} --strip-unneeded ${installedBin}/${installedName}
                    COMMAND_ERROR_IS_FATAL ANY)
            endif()
            list(APPEND pending ${installedBin}/${installedName})
        else()
            list(APPEND leftToWindows ${name})
        endif()
    endforeach()
endwhile()
list(SORT leftToWindows CASE INSENSITIVE)
list(JOIN leftToWindows " " leftToWindows)
message(STATUS "Imported DLLs that come with Windows: ${leftToWindows}")
