// <windows.h> for the Windows sources, without the macros that would rename
// the platform layer's own functions (DeleteFile, GetTempPath, MessageBox
// ...) or clash with its constants. Include it before any of our headers.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace quarlen {
// The system's "no handle" value; quarlen::INVALID_HANDLE_VALUE stands for it
// in the portable code.
inline HANDLE SystemInvalidHandle() {
    return INVALID_HANDLE_VALUE;
}
}  // namespace quarlen

#undef INVALID_HANDLE_VALUE
#undef DeleteFile
#undef GetTempPath
#undef MessageBox
#undef CreateWindow
#undef GetFileAttributes
#undef CreateSymbolicLink
#undef OemToAnsi
#undef AnsiToOem
