// Appending decoded bytes to the output block; FlushOutput writes the block
// each time it fills.
#pragma once

#include <cstdint>

#include "ExtractState.h"

namespace quarlen {

// Appends count bytes to OutBuf, flushing each time it holds a full block.
void OutputBytes(ExtractState& state, const uint8_t* bytes, uint32_t count);

inline void OutputByte(ExtractState& state, uint8_t b) {
    state.OutBuf[state.OutCount++] = b;
    state.OutPtr = state.OutBuf.get() + state.OutCount;
    if (state.OutCount == kExtractBlockSize) FlushOutput(state);
}

}  // namespace quarlen
