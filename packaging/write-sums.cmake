# SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
#
# SPDX-License-Identifier: MIT

# Run by cpack after each package is made (CPACK_POST_BUILD_SCRIPTS): writes its SHA-256 sum into
# SHA256SUMS in the folder the package goes to, in the form `sha256sum -c SHA256SUMS` checks.
# Lines for the packages of the other generators of the same run are kept. The package is still
# in cpack's working folder then; what lands in the output folder is a copy.
set(sums "${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS")
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    get_filename_component(name "${package}" NAME)
    set(lines)
    if(EXISTS "${sums}")
        file(STRINGS "${sums}" written)
        foreach(line IN LISTS written)
            if(NOT line MATCHES "^[0-9a-f]+  (.*)$" OR NOT CMAKE_MATCH_1 STREQUAL name)
                list(APPEND lines "${line}")
            endif()
        endforeach()
    endif()
    file(SHA256 "${package}" sum)
    list(APPEND lines "${sum}  ${name}")
    list(SORT lines)
    list(JOIN lines "\n" text)
    file(WRITE "${sums}" "${text}\n")
endforeach()
