// Block moves into the output buffer, split at block boundaries.
#include "OutputBytes.h"

#include <algorithm>
#include <cstring>

namespace quarlen {

// Copies bytes into OutBuf in chunks no larger than the room left in the current block, so one
// call may span several flushes. After each chunk, OutPtr points just past the last byte stored.
void OutputBytes(ExtractState& state, const uint8_t* bytes, uint32_t count) {
    while (count > 0) {
        const uint32_t room = static_cast<uint32_t>(kExtractBlockSize - state.OutCount);
        // Example: with 100 bytes of room and a count of 300, the first pass stores 100 bytes,
        // fills the block and flushes it.
        const uint32_t chunk = std::min(count, room);
        std::memcpy(state.OutBuf.get() + state.OutCount, bytes, chunk);
        state.OutCount = static_cast<uint16_t>(state.OutCount + chunk);
        state.OutPtr = state.OutBuf.get() + state.OutCount;
        bytes += chunk;
        count -= chunk;
        if (state.OutCount == kExtractBlockSize) FlushOutput(state);
    }
}

}  // namespace quarlen
