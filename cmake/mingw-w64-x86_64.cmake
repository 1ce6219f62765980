# SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
#
# SPDX-License-Identifier: MIT

# Cross-building for Windows x64 on Debian with mingw-w64 (g++-mingw-w64-x86-64-posix). Qt for
# Windows is not under the find root by default: the configure step adds its folder to
# CMAKE_FIND_ROOT_PATH and CMAKE_PREFIX_PATH (see the "windows" preset).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingwTriple x86_64-w64-mingw32)
# The -posix compilers, because Qt for Windows was built with them (std::thread needs winpthread).
set(CMAKE_C_COMPILER ${mingwTriple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingwTriple}-g++-posix)
set(CMAKE_RC_COMPILER ${mingwTriple}-windres)

list(APPEND CMAKE_FIND_ROOT_PATH /usr/${mingwTriple})
# Build tools (moc, uic, rcc) are the build machine's; libraries and headers are the target's.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
