# Cross build of the Windows programs (32-bit, i686) with Debian's MinGW-w64:
#   cmake -S . -B build-win32 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake
# The -posix compilers: the win32 thread model has no std::thread.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(QUARLEN_MINGW_TRIPLE i686-w64-mingw32)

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
find_program(QUARLEN_WINE wine)
if(QUARLEN_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUARLEN_WINE})
endif()
