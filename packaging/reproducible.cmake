# SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
#
# SPDX-License-Identifier: MIT

# Read by cpack before it makes each package (CPACK_PROJECT_CONFIG_FILE), so that two builds of
# one commit give the same bytes: every time in a package is SOURCE_DATE_EPOCH, taken from the
# last commit when it is not set. CPack's archives (the .deb's and the zip's members) take their
# times from this variable; the installer keeps no times (windows/cpack.cmake).
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    execute_process(COMMAND git -C "${CPACK_COMMIT_DIRECTORY}" log -1 --format=%ct
        OUTPUT_VARIABLE lastCommitTime OUTPUT_STRIP_TRAILING_WHITESPACE
        COMMAND_ERROR_IS_FATAL ANY)
    set(ENV{SOURCE_DATE_EPOCH} "${lastCommitTime}")
endif()
