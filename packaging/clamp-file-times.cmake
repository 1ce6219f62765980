# SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
#
# SPDX-License-Identifier: MIT

# Run by cpack on the installed files before it packs them (CPACK_PRE_BUILD_SCRIPTS): no file is
# newer than SOURCE_DATE_EPOCH (set by reproducible.cmake), so that the times of a fresh checkout
# and of the build do not reach a package whose format keeps them.
execute_process(
    COMMAND find "${CPACK_TEMPORARY_INSTALL_DIRECTORY}" -newermt "@$ENV{SOURCE_DATE_EPOCH}"
            -exec touch --no-dereference --date=@$ENV{SOURCE_DATE_EPOCH} {} +
    COMMAND_ERROR_IS_FATAL ANY)
