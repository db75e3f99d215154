// Match copies in chunks that end at the window's end or the source's end,
// so each chunk is a single block operation unless it overlaps itself.
#include "SlidingWindow.h"

#include <algorithm>
#include <cstring>

#include "OutputBytes.h"

namespace quarlen {

void SlidingWindow::WindowToOutput() {
    OutputBytes(FState, FBytes, FPosition);
    FPosition = 0;
    FFirstPass = false;
}

void SlidingWindow::Finish() {
    OutputBytes(FState, FBytes, FPosition);
    FPosition = 0;
    FlushOutput(FState);
}

void SlidingWindow::CopyMatch(uint32_t distance, uint32_t length) {
    uint32_t source = (FPosition - distance) & kMask;
    while (length > 0) {
        const uint32_t chunk = std::min(length, kSize - std::max(source, FPosition));
        uint8_t* target = FBytes + FPosition;
        if (FFirstPass && source >= FPosition) {
            std::memset(target, 0, chunk);  // before the first byte of the entry
        } else if (source > FPosition || FPosition - source >= chunk) {
            std::memmove(target, FBytes + source, chunk);
        } else {
            const uint8_t* from = FBytes + source;
            for (uint32_t i = 0; i < chunk; ++i) target[i] = from[i];
        }
        FPosition += chunk;
        source = (source + chunk) & kMask;
        length -= chunk;
        if (FPosition == kSize) WindowToOutput();
    }
}

}  // namespace quarlen
