#include "BufferedCopy.h"

#include <algorithm>
#include <cerrno>
#include <vector>

namespace quarlen {

namespace {

// Large enough that the calls cost little against the bytes they move.
constexpr int32_t kBufferSize = 256 * 1024;

}  // namespace

int64_t CopyBlockThroughBuffer(THandle source, THandle dest, int64_t count) {
    if (count <= 0) return 0;
    std::vector<char> buffer(static_cast<size_t>(std::min<int64_t>(count, kBufferSize)));
    int64_t copied = 0;
    while (copied < count) {
        const auto want = static_cast<int32_t>(std::min<int64_t>(count - copied, kBufferSize));
        const int32_t got = FileRead(source, buffer.data(), want);
        if (got < 0) return -1;
        if (got == 0) break;
        errno = 0;
        if (FileWrite(dest, buffer.data(), got) != got) {
            // A short write without an error code is a full disk.
            if (errno == 0) errno = ENOSPC;
            return -1;
        }
        copied += got;
    }
    return copied;
}

}  // namespace quarlen
