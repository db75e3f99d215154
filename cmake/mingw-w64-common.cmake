# What the MinGW-w64 toolchain files share: QUARLEN_MINGW_TRIPLE names the
# compilers, QUARLEN_WINE_NAMES the Wine loader that runs the tests.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${QUARLEN_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUARLEN_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QUARLEN_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QUARLEN_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# zlib linked in, not beside the programs as a DLL.
set(ZLIB_USE_STATIC_LIBS ON)

# The tests run under Wine; the caller prepares its prefix (scripts/test-windows.sh).
find_program(QUARLEN_WINE NAMES ${QUARLEN_WINE_NAMES} PATHS /usr/lib/wine)
if(QUARLEN_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUARLEN_WINE})
endif()
