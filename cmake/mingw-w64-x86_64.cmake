# The same programs for 64-bit Windows. Wine runs these where the kernel
# cannot run 32-bit Linux programs (and so no 32-bit Wine): the tests then run
# on this build.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QUARLEN_MINGW_TRIPLE x86_64-w64-mingw32)
set(QUARLEN_WINE_NAMES wine64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
