# SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
#
# SPDX-License-Identifier: MIT

# Run by cpack on the installed files before it packs them (CPACK_PRE_BUILD_SCRIPTS): every file
# gets the time SOURCE_DATE_EPOCH (set by reproducible.cmake), for makensis, which takes the times
# from the files. Clamping only the newer ones would not do: a source file checked out before the
# last commit keeps its older checkout time, and a fresh clone's copy does not.
execute_process(
    COMMAND find "${CPACK_TEMPORARY_INSTALL_DIRECTORY}"
            -exec touch --no-dereference --date=@$ENV{SOURCE_DATE_EPOCH} {} +
    COMMAND_ERROR_IS_FATAL ANY)
