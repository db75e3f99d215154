# Cross build of the Windows programs (32-bit, i686) with Debian's MinGW-w64:
#   cmake -S . -B build-win32 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake
# The -posix compilers: the win32 thread model has no std::thread.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(QUARLEN_MINGW_TRIPLE i686-w64-mingw32)
set(QUARLEN_WINE_NAMES wine)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
