// The input/output exceptions of the system's error codes (errno). The
// Windows file layer reports its failures through errno too (WideText.h).
#include <cerrno>

#include "SysUtils.h"

namespace quarlen {

EInOutError InOutErrorFromSystem(int error) {
    switch (error) {
        case ENOENT:
            return EInOutError(2, "File not found");
        case ENOTDIR:
        case ENAMETOOLONG:
            return EInOutError(3, "Invalid filename");
        case EMFILE:
        case ENFILE:
            return EInOutError(4, "Too many open files");
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
#ifdef ELOOP
        case ELOOP:  // a link where a file is created is refused, not followed
#endif
            return EInOutError(5, "File access denied");
        case ENOSPC:
#ifdef EDQUOT
        case EDQUOT:
#endif
        case EFBIG:
            return EInOutError(101, "Disk full");
        default:
            return EInOutError(error, Format("I/O error %d", error));
    }
}

EInOutError ReadBeyondEndError() {
    return EInOutError(100, "Read beyond end of file");
}

}  // namespace quarlen
