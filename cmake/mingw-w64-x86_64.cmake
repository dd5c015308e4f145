# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (posix threads,
# so std::thread and std::mutex are there). Programs run under wine.
#   cmake -S . -B build-windows -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DBEATSTAMP_GUI=OFF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(BEATSTAMP_MINGW_PREFIX x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${BEATSTAMP_MINGW_PREFIX}-gcc-posix ${BEATSTAMP_MINGW_PREFIX}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${BEATSTAMP_MINGW_PREFIX}-g++-posix ${BEATSTAMP_MINGW_PREFIX}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${BEATSTAMP_MINGW_PREFIX}-windres windres)

set(CMAKE_FIND_ROOT_PATH /usr/${BEATSTAMP_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained .exe each: no libstdc++, libgcc or winpthread DLLs to ship
# beside it or to find under wine.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# ctest starts the test programs through wine.
find_program(BEATSTAMP_WINE NAMES wine wine64)
if(BEATSTAMP_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${BEATSTAMP_WINE})
endif()
